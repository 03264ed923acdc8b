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

TEST(ApplicationLookupMissesTest, MissesInARowAreTrustedLongerUpToALimit) {
    using std::chrono::milliseconds;
    ApplicationLookupMisses misses;
    auto at = kStart;
    // The first miss stands for a second; each one after it for twice as long, up to the limit.
    for (const milliseconds trusted : {milliseconds{1000}, milliseconds{2000}, milliseconds{4000},
                                       milliseconds{8000}, milliseconds{8000}}) {
        misses.remember(42, at);
        EXPECT_TRUE(misses.isMissing(42, at + trusted - milliseconds{1})) << trusted.count();
        EXPECT_FALSE(misses.isMissing(42, at + trusted)) << trusted.count();
        at += trusted + milliseconds{200};
    }
    // Another process starts at a second, and a process missed long ago starts over.
    misses.remember(7, at);
    EXPECT_FALSE(misses.isMissing(7, at + milliseconds{1000}));
    misses.remember(43, kStart);
    misses.remember(43, at + std::chrono::seconds{60});
    EXPECT_FALSE(misses.isMissing(43, at + std::chrono::seconds{60} + milliseconds{1000}));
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
