/*
 * Checks how the empty-search setting is read from user defaults. Table rows put one value, or
 * none, into an in-memory store and compare the parsed behavior; exact raw strings are recognised,
 * and whatever else the rows try falls back to favorites. Two plain tests cover rereading after a
 * change and the raw strings themselves.
 */
#include "personal/empty_search_behavior.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct StoredCase {
    // Becomes the test name suffix, so it must be unique and use only letters, digits or
    // underscores.
    std::string name;
    std::optional<DefaultsValue> stored;
    EmptySearchBehavior expected;
};

class EmptySearchBehaviorTest : public testing::TestWithParam<StoredCase> {};

TEST_P(EmptySearchBehaviorTest, ReadsStoredChoice) {
    InMemoryUserDefaults defaults;
    // A nullopt row leaves the key unset, which differs from storing an empty string.
    if (GetParam().stored) {
        defaults.set(kEmptySearchBehaviorKey, *GetParam().stored);
    }
    EXPECT_EQ(storedEmptySearchBehavior(defaults), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EmptySearchBehaviorTest,
    testing::Values(
        StoredCase{"hidePicker", DefaultsValue{std::string("hidePicker")},
                   EmptySearchBehavior::hidePicker},
        StoredCase{"frequentlyUsed", DefaultsValue{std::string("frequentlyUsed")},
                   EmptySearchBehavior::frequentlyUsed},
        StoredCase{"capitalised", DefaultsValue{std::string("HidePicker")},
                   EmptySearchBehavior::favorites},
        StoredCase{"padded", DefaultsValue{std::string(" popular")},
                   EmptySearchBehavior::favorites},
        StoredCase{"empty", DefaultsValue{std::string()}, EmptySearchBehavior::favorites},
        StoredCase{"notText", DefaultsValue{std::int64_t{2}}, EmptySearchBehavior::favorites},
        StoredCase{"missing", std::nullopt, EmptySearchBehavior::favorites}),
    [](const auto &row) { return row.param.name; });

TEST(EmptySearchBehavior, ReadsAfreshAfterEveryChange) {
    InMemoryUserDefaults defaults;
    // Starts from popular because favorites is also the fallback and would prove little here.
    defaults.set(kEmptySearchBehaviorKey, std::string("popular"));
    EXPECT_EQ(storedEmptySearchBehavior(defaults), EmptySearchBehavior::popular);
    defaults.set(kEmptySearchBehaviorKey, std::string("favorites"));
    EXPECT_EQ(storedEmptySearchBehavior(defaults), EmptySearchBehavior::favorites);
}

TEST(EmptySearchBehavior, RawValuesRoundTripInDeclarationOrder) {
    std::string joined;
    for (const auto behavior : kAllEmptySearchBehaviors) {
        EXPECT_EQ(parseEmptySearchBehavior(rawValue(behavior)), behavior);
        joined += std::string(rawValue(behavior)) + ",";
    }
    // Pins spelling, order and count together: a renamed, moved or added behavior changes this
    // string.
    EXPECT_EQ(joined, "favorites,frequentlyUsed,popular,hidePicker,");
}

} // namespace
} // namespace tavlo
