/*
 * Draws 1000 generated ids to check their form and that none repeats, then gives the text check
 * one well-formed and three malformed strings.
 */
#include "foundation/uuid.h"

#include <gtest/gtest.h>
#include <set>

namespace tavlo {

TEST(Uuid, IsVersionFourTextAndDoesNotRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto uuid = makeUuidV4();
        ASSERT_TRUE(isUuidText(uuid)) << uuid;
        EXPECT_EQ(uuid[14], '4');
        // Index 19 opens the fourth group (8+1+4+1+4+1), where only upper-case A and B pass.
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, RecognisesOnlyTheHyphenatedHexForm) {
    EXPECT_TRUE(isUuidText("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(isUuidText("0f8fad5bd9cb469fa16570867728950e"));
    EXPECT_FALSE(isUuidText("0f8fad5b-d9cb-469f-a165-70867728950g"));
    EXPECT_FALSE(isUuidText(""));
}

} // namespace tavlo
