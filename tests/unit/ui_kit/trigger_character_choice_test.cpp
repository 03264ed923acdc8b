/*
 * Checks the static helpers of TriggerCharacterChoice: which draft counts as one usable custom
 * character, what is kept of a longer draft, which stored values select a predefined option and
 * what the custom editor starts with. The two parameterized suites run one assertion per table
 * row, and the row also supplies the test name. Characters outside ASCII are written as UTF-8 byte
 * escapes, so an editor that normalizes text cannot change a case.
 */
#include "ui_kit/trigger_character_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlo {
namespace {

struct ValidityCase {
    // Becomes the last part of the test name, so it must be unique within its table and hold only
    // ASCII letters, digits or underscores, as GoogleTest requires.
    const char *name;
    std::string draft;
    bool valid;
};

class CustomDraftValidityTest : public testing::TestWithParam<ValidityCase> {};

TEST_P(CustomDraftValidityTest, AcceptsOneCharacterThatIsNoLetterNumberOrSpace) {
    EXPECT_EQ(TriggerCharacterChoice::isValidCustomDraft(GetParam().draft), GetParam().valid);
}

// A character here is what a reader sees as one, not a byte or a code point: flagIsOneCharacter is
// two code points in eight bytes and still valid. Joiners and tags are accepted inside an emoji,
// while invisible or combining code points on their own are refused. accentedLetter is a single
// character too, but its base is a letter.
INSTANTIATE_TEST_SUITE_P(
    Rows, CustomDraftValidityTest,
    testing::Values(ValidityCase{"numberSign", "#", true}, ValidityCase{"colon", ":", true},
                    ValidityCase{"backslash", "\\", true},
                    ValidityCase{"emoji", "\xF0\x9F\x98\x80", true},
                    ValidityCase{"flagIsOneCharacter", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", true},
                    ValidityCase{"section", "\xC2\xA7", true}, ValidityCase{"empty", "", false},
                    ValidityCase{"letter", "a", false},
                    ValidityCase{"accentedLetter", "e\xCC\x81", false},
                    ValidityCase{"digit", "7", false},
                    ValidityCase{"arabicDigit", "\xD9\xA3", false},
                    ValidityCase{"space", " ", false},
                    ValidityCase{"noBreakSpace", "\xC2\xA0", false},
                    ValidityCase{"tab", "\t", false}, ValidityCase{"twoCharacters", "#!", false},
                    ValidityCase{"familyWithJoiners",
                                 "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                 "\xF0\x9F\x91\xA7",
                                 true},
                    ValidityCase{"flagWithTags",
                                 "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2"
                                 "\xF3\xA0\x81\xB3\xF3\xA0\x81\xA3\xF3\xA0\x81\xB4"
                                 "\xF3\xA0\x81\xBF",
                                 true},
                    ValidityCase{"backquote", "`", true},
                    ValidityCase{"zeroWidthSpace", "\xE2\x80\x8B", false},
                    ValidityCase{"byteOrderMark", "\xEF\xBB\xBF", false},
                    ValidityCase{"rightToLeftOverride", "\xE2\x80\xAE", false},
                    ValidityCase{"bell", "\x07", false},
                    ValidityCase{"loneCombiningAcute", "\xCC\x81", false},
                    ValidityCase{"loneVariationSelector", "\xEF\xB8\x8F", false},
                    ValidityCase{"privateUse", "\xEE\x80\x80", false},
                    ValidityCase{"unassigned", "\xF0\xAF\xA8\xA0", false}),
    [](const auto &row) { return std::string(row.param.name); });

struct TrimCase {
    const char *name;
    std::string draft;
    std::string expected;
};

class CustomDraftTrimTest : public testing::TestWithParam<TrimCase> {};

// Trimming only cuts and does not validate: "abc" becomes "a", which the validity table above
// rejects.
TEST_P(CustomDraftTrimTest, KeepsOnlyTheFirstCharacter) {
    EXPECT_EQ(TriggerCharacterChoice::trimmedCustomDraft(GetParam().draft), GetParam().expected);
}

// The first character wins wherever the new one was typed: "#!" gives "#" and "!#" gives "!". In
// emojiWithModifier both code points must survive together and only the "#" goes.
INSTANTIATE_TEST_SUITE_P(
    Rows, CustomDraftTrimTest,
    testing::Values(TrimCase{"empty", "", ""}, TrimCase{"one", "#", "#"},
                    TrimCase{"typedAtTheEnd", "#!", "#"},
                    TrimCase{"typedAtTheStart", "!#", "!"},
                    TrimCase{"emojiWithModifier",
                             "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD#", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
                    TrimCase{"letters", "abc", "a"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(TriggerCharacterChoice, StoredValueSelectsAPredefinedCardOrTheCustomOne) {
    EXPECT_EQ(TriggerCharacterChoice::predefinedChoice(":"), TriggerCharacterOption::colon);
    EXPECT_EQ(TriggerCharacterChoice::predefinedChoice(";"), TriggerCharacterOption::semicolon);
    EXPECT_EQ(TriggerCharacterChoice::predefinedChoice("\\"), TriggerCharacterOption::backslash);
    // The whole value has to match, so "::" is not taken for a colon. The value is streamed into
    // the message because all four share one assertion.
    for (const auto *custom : {"#", "", "::", "ab"}) {
        EXPECT_EQ(TriggerCharacterChoice::predefinedChoice(custom), std::nullopt) << custom;
    }
}

// A predefined value leaves the editor empty, since its own card represents it. Other values come
// back unchanged, even "ab", which is too long to be a valid draft.
TEST(TriggerCharacterChoice, CustomEditorStartsEmptyUnlessACustomCharacterIsStored) {
    EXPECT_EQ(TriggerCharacterChoice::initialCustomDraft(";"), "");
    EXPECT_EQ(TriggerCharacterChoice::initialCustomDraft("#"), "#");
    EXPECT_EQ(TriggerCharacterChoice::initialCustomDraft("ab"), "ab");
}

} // namespace
} // namespace tavlo
