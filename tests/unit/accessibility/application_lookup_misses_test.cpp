#include "accessibility/application_lookup_misses.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

const MonotonicTime kStart{std::chrono::seconds{100}};

TEST(ApplicationLookupMissesTest, AMissStandsOnlyForAShortWhile) {
    ApplicationLookupMisses misses;
    misses.remember(42, kStart);

    EXPECT_TRUE(misses.isMissing(42, kStart));
    EXPECT_TRUE(misses.isMissing(42, kStart + ApplicationLookupMisses::kTrusted -
                                         std::chrono::milliseconds{1}));
    // An application that joined the desktop without a word afterwards is found by the next lookup.
    EXPECT_FALSE(misses.isMissing(42, kStart + ApplicationLookupMisses::kTrusted));
    EXPECT_FALSE(misses.isMissing(42, kStart + std::chrono::seconds{10}));
    EXPECT_FALSE(misses.isMissing(7, kStart));
}

TEST(ApplicationLookupMissesTest, ALaterMissStartsItsOwnWhile) {
    ApplicationLookupMisses misses;
    misses.remember(42, kStart);
    const auto again = kStart + ApplicationLookupMisses::kTrusted + std::chrono::milliseconds{200};
    misses.remember(42, again);

    EXPECT_TRUE(misses.isMissing(42, again + std::chrono::milliseconds{500}));
    EXPECT_FALSE(misses.isMissing(42, again + ApplicationLookupMisses::kTrusted));
}

TEST(ApplicationLookupMissesTest, ForgettingAllLooksForEveryProcessAgain) {
    ApplicationLookupMisses misses;
    misses.remember(42, kStart);
    misses.remember(43, kStart);
    misses.forgetAll();

    EXPECT_TRUE(misses.empty());
    EXPECT_FALSE(misses.isMissing(42, kStart));
    EXPECT_FALSE(misses.isMissing(43, kStart));
}

} // namespace
} // namespace tavlo
