/*
 * Checks when the end of a text counts as an emoji query being typed, and which parts of it are
 * reported. A table of texts runs against a detector using ":"; two further tests change the
 * trigger character or build detectors with other ones. An inactive result still names the trigger
 * character but leaves the matched strings empty.
 */
#include "input/emoji_trigger_detector.h"

#include "debug_log/debug_log.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlo {
namespace {

struct DetectCase {
    std::string_view name;
    std::string text;
    bool isActive;
    std::string query;
    // Includes a space standing before the trigger, as in " :smi", but not another preceding
    // character: "(:smi" gives ":smi".
    std::string fullPattern;
};

class EmojiTriggerDetectorTest : public testing::TestWithParam<DetectCase> {
protected:
    // Members are constructed in declaration order, so the clock must stay above the log and the
    // log above the detector that receives it.
    ManualClock clock;
    DebugLog log{clock};
    EmojiTriggerDetector detector{log, ":"};
};

TEST_P(EmojiTriggerDetectorTest, DetectsTriggerAtEndOfText) {
    const auto &row = GetParam();
    const auto result = detector.detect(row.text);
    EXPECT_EQ(result.isActive, row.isActive);
    EXPECT_EQ(result.query, row.query);
    EXPECT_EQ(result.triggerCharacter, ":");
    if (row.isActive) {
        EXPECT_EQ(result.fullPattern, row.fullPattern);
        // Unlike fullPattern, this leaves out the preceding space: "hello :smi" gives ":smi" here
        // and " :smi" there.
        EXPECT_EQ(result.triggerText, ":" + row.query);
    } else {
        EXPECT_TRUE(result.fullPattern.empty());
        EXPECT_TRUE(result.triggerText.empty());
    }
}

// Thirty letters is the longest query accepted; the row with one more expects no match.
const std::string kThirty(30, 'a');

// A letter, digit or underscore before the trigger blocks it, while a space, punctuation or emoji
// does not. A leading sign needs a digit after it, so ":+1" matches and ":+" does not. In "::" the
// second colon is the trigger, with an empty query. The long row has 146 + 5 = 151 characters, so
// its match lies within the last hundred. Row names become test names, which GoogleTest limits to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiTriggerDetectorTest,
    testing::Values(DetectCase{"triggerAlone", ":", true, "", ":"},
                    DetectCase{"triggerAfterSpace", "hi :", true, "", " :"},
                    DetectCase{"queryAfterSpace", "hello :smi", true, "smi", " :smi"},
                    DetectCase{"afterLetter", "hello:smi", false, "", ""},
                    DetectCase{"afterDigit", "10:30", false, "", ""},
                    DetectCase{"afterUnderscore", "a_:x", false, "", ""},
                    DetectCase{"afterParenthesis", "(:smi", true, "smi", ":smi"},
                    DetectCase{"afterEmoji", "\xF0\x9F\x98\x84:smi", true, "smi", ":smi"},
                    DetectCase{"afterVariationSelector", "\xE2\x9D\xA4\xEF\xB8\x8F:smi", true, "smi", ":smi"},
                    DetectCase{"spaceEndsQuery", ":smi le", false, "", ""},
                    DetectCase{"plusDigit", ":+1", true, "+1", ":+1"},
                    DetectCase{"minusDigit", ":-1", true, "-1", ":-1"},
                    DetectCase{"plusAlone", ":+", false, "", ""},
                    DetectCase{"minusLetter", ":-a", false, "", ""},
                    DetectCase{"precomposedAccent", ":caf\xC3\xA9", true, "caf\xC3\xA9", ":caf\xC3\xA9"},
                    DetectCase{"combiningAccent", ":cafe\xCC\x81", true, "cafe\xCC\x81", ":cafe\xCC\x81"},
                    DetectCase{"hiragana", ":\xE3\x81\xAD\xE3\x81\x93", false, "", ""},
                    DetectCase{"han", ":\xE7\x8C\xAB", false, "", ""},
                    DetectCase{"doubleTrigger", "::", true, "", ":"},
                    DetectCase{"queryOfThirty", ":" + kThirty, true, kThirty, ":" + kThirty},
                    DetectCase{"queryOfThirtyOne", ":" + kThirty + "a", false, "", ""},
                    DetectCase{"longTextScansLastHundred", std::string(146, 'x') + " :abc", true, "abc", " :abc"},
                    DetectCase{"empty", "", false, "", ""}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(EmojiTriggerDetector, FollowsTriggerCharacterChange) {
    ManualClock clock;
    DebugLog log{clock};
    EmojiTriggerDetector detector{log, ":"};
    detector.setTriggerCharacter(";");
    EXPECT_TRUE(detector.detect("hi ;smi").isActive);
    EXPECT_EQ(detector.detect("hi ;smi").query, "smi");
    EXPECT_FALSE(detector.detect("hi :smi").isActive);
    EXPECT_EQ(detector.detect("hi :smi").triggerCharacter, ";");
}

TEST(EmojiTriggerDetector, EscapesMetacharactersOfTrigger) {
    ManualClock clock;
    DebugLog log{clock};
    // Each of these has a special meaning in a regular expression. Unescaped, "." would match any
    // character, so "x cat" could pass for a trigger.
    for (const std::string trigger : {"\\", ".", "(", "[", "*", "$", "^", "|", "?", "+"}) {
        EmojiTriggerDetector detector{log, trigger};
        const auto result = detector.detect("x " + trigger + "cat");
        EXPECT_TRUE(result.isActive) << trigger;
        EXPECT_EQ(result.query, "cat") << trigger;
        EXPECT_FALSE(detector.detect("x cat").isActive) << trigger;
    }
    EXPECT_TRUE(log.snapshot().empty());
}

} // namespace
} // namespace tavlo
