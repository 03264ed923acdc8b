/*
 * Checks the arithmetic that repairs text boxes which applications report wrongly. The tables
 * cover boxes too thin for text, characters with a top but no height, boxes reported on the first
 * line whatever their own line, and windows whose content is shifted by a bar. Another table finds
 * how far the trigger lies behind the caret when text and keys are out of step. The functions keep
 * no state, so each row stands alone; an empty result means that nothing is to be corrected or was
 * found.
 */
#include "accessibility/reported_text_geometry.h"

#include <limits>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

namespace geometry = reported_text_geometry;

// Stands for a broken coordinate. Each comparison with it is false, so a check has to be written
// so that this falls on the rejecting side.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ThinCase {
    std::string_view name;
    ScreenRect rect;
    bool thin;
};
class ThinnerThanTextTest : public testing::TestWithParam<ThinCase> {};

TEST_P(ThinnerThanTextTest, TellsBoxesTooThinForText) {
    EXPECT_EQ(geometry::isThinnerThanText(GetParam().rect), GetParam().thin);
}

// The bound is 6 and belongs to the usable side: 5.9 is thin, 6 is not. A plain "height < 6" would
// let the not-a-number row pass as text.
INSTANTIATE_TEST_SUITE_P(Rows, ThinnerThanTextTest,
                         testing::Values(ThinCase{"zeroHeightCharacter", {458, 266, 8, 0}, true},
                                         ThinCase{"threePixelLine", {321, 266, 84, 3}, true},
                                         ThinCase{"justUnderSix", {0, 0, 10, 5.9}, true},
                                         ThinCase{"six", {0, 0, 10, 6}, false},
                                         ThinCase{"lineOfText", {282, 236, 8, 18}, false},
                                         ThinCase{"notANumber", {0, 0, 10, kNaN}, true}),
                         [](const auto &row) { return std::string(row.param.name); });

struct LineCase {
    std::string_view name;
    std::optional<ScreenRect> lineBox;
    ScreenRect expected;
};
class LineBelowTopTest : public testing::TestWithParam<LineCase> {};

// Kate's colon on its second line: the top is right, the height is zero.
const ScreenRect kTopOnlyColon{458, 266, 8, 0};

// Left edge, top and width stay those of the character; only the height is looked for. The first
// check makes sure that the sample is a case for this repair.
TEST_P(LineBelowTopTest, TakesTheLineBoxOnlyWhereItReachesBelowTheTop) {
    EXPECT_TRUE(geometry::isTopOnly(kTopOnlyColon));
    EXPECT_EQ(geometry::lineBelowTop(kTopOnlyColon, GetParam().lineBox), GetParam().expected);
}

// A covering line box gives the height from the character's top to the box's bottom: 265 + 18 -
// 266 = 17. The box from 247 ends at 267, only one pixel below the top, so it is refused. Without
// a usable box the height is 20.
INSTANTIATE_TEST_SUITE_P(
    Rows, LineBelowTopTest,
    testing::Values(
        LineCase{"noLineBox", std::nullopt, {458, 266, 8, 20}},
        LineCase{"threePixelLineBox", ScreenRect{321, 266, 84, 3}, {458, 266, 8, 20}},
        // What Kate 22.12 reports for "second line :s": the box ends where the line starts.
        LineCase{"lineBoxEndingAtTheTop", ScreenRect{321, 247, 154, 20}, {458, 266, 8, 20}},
        LineCase{"lineBoxStartingBelowTheTop", ScreenRect{321, 280, 154, 17}, {458, 266, 8, 20}},
        LineCase{"lineBoxCoveringTheLine", ScreenRect{321, 266, 154, 17}, {458, 266, 8, 17}},
        LineCase{"lineBoxOnePixelHigher", ScreenRect{321, 265, 154, 18}, {458, 266, 8, 17}}),
    [](const auto &row) { return std::string(row.param.name); });

// Zero height alone is not enough: a negative width or a coordinate that is not a number makes the
// whole box unusable. Zero width is accepted.
TEST(ReportedTextGeometry, OnlyZeroHeightBoxesTellATopAlone) {
    EXPECT_FALSE(geometry::isTopOnly({458, 266, 8, 17}));
    EXPECT_FALSE(geometry::isTopOnly({458, 266, -152, 0}));
    EXPECT_FALSE(geometry::isTopOnly({kNaN, 266, 8, 0}));
    EXPECT_TRUE(geometry::isTopOnly({458, 266, 0, 0}));
}

// The expected distance counts UTF-16 units from the caret back to the trigger's start, not
// characters.
struct InFlightCase {
    std::string_view name;
    std::u16string_view textBeforeCaret;
    std::u16string_view triggerText;
    std::optional<std::int64_t> expected;
};
class TriggerDistanceTest : public testing::TestWithParam<InFlightCase> {};

TEST_P(TriggerDistanceTest, FindsTheTriggerAcrossLettersInFlight) {
    EXPECT_EQ(
        geometry::triggerDistanceFromCaret(GetParam().textBeforeCaret, GetParam().triggerText),
        GetParam().expected);
}

// Up to eight letters, digits or signs such as + _ - may follow the trigger: ":abcdefgh" gives 1 +
// 8 = 9, and a ninth letter gives nothing. When the text is behind the keys, its end must be a
// beginning of the trigger, so "hi :s" matches ":sma" at distance 2. A space or full stop after
// the trigger ends the match.
INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerDistanceTest,
    testing::Values(InFlightCase{"exactlyTheTrigger", u"hi :s", u":s", 2},
                    // The caret read after letters the keys had not told yet.
                    InFlightCase{"oneLetterAfterColon", u"hello w :s", u":", 2},
                    InFlightCase{"oneLetterAfterQuery", u"hi :sm", u":s", 3},
                    InFlightCase{"digitsAndSigns", u"x :+1_-", u":", 5},
                    // A letter outside the basic plane is two units.
                    InFlightCase{"astralLetter", u"x :\U0001D49C", u":", 3},
                    InFlightCase{"eightLetters", u":abcdefgh", u":", 9},
                    InFlightCase{"nineLetters", u":abcdefghi", u":", std::nullopt},
                    // The caret read before letters the keys already told.
                    InFlightCase{"colonOnly", u"hello world :", u":s", 1},
                    InFlightCase{"halfTheQuery", u"hi :s", u":sma", 2},
                    InFlightCase{"astralTrigger", u"hi \U0001F600", u"\U0001F600s", 2},
                    InFlightCase{"spaceAfter", u"hi : s", u":", std::nullopt},
                    InFlightCase{"punctuationAfter", u"hi :s.", u":s", std::nullopt},
                    InFlightCase{"otherQuery", u"hi :xy", u":sm", std::nullopt},
                    InFlightCase{"triggerGone", u"hi s", u":", std::nullopt},
                    InFlightCase{"emptyTrigger", u"hi s", u"", std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

struct OwnLineCase {
    std::string_view name;
    ScreenRect box;
    std::int64_t lineNumber;
    std::optional<ScreenRect> expected;
};
class OnItsOwnLineTest : public testing::TestWithParam<OwnLineCase> {};

// featherpad (Qt 5): "hello world", "second line", "third :s", every character at line 1's y.
const ScreenRect kFirstLineH{294, 251, 8, 17};
// The bottom edge is 251 + 349 = 600, the limit for boxes that are moved down.
const ScreenRect kPlainTextEditor{290, 251, 700, 349};

TEST_P(OnItsOwnLineTest, MovesBoxesReportedAtTheFirstLineDown) {
    EXPECT_EQ(geometry::onItsOwnLine(GetParam().box, kFirstLineH, GetParam().lineNumber,
                                     kPlainTextEditor),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OnItsOwnLineTest,
    testing::Values(OwnLineCase{"thirdLine", {340, 251, 8, 17}, 2, ScreenRect{340, 285, 8, 17}},
                    OwnLineCase{"firstLine", {340, 251, 8, 17}, 0, std::nullopt},
                    OwnLineCase{"alreadyOnItsLine", {340, 285, 8, 17}, 2, std::nullopt},
                    OwnLineCase{"otherHeight", {340, 251, 8, 20}, 2, std::nullopt},
                    OwnLineCase{"thinBox", {340, 251, 8, 0}, 2, std::nullopt},
                    // Scrolled text: the line cannot lie below the editor, so it is its last one.
                    OwnLineCase{
                        "pastTheBottom", {340, 251, 8, 17}, 40, ScreenRect{340, 583, 8, 17}}),
    [](const auto &row) { return std::string(row.param.name); });

struct EmbeddingCase {
    std::string_view name;
    ScreenRect topLevel;
    std::optional<ScreenPoint> expected;
};
class EmbeddingOffsetTest : public testing::TestWithParam<EmbeddingCase> {};

// LibreOffice Writer 7.4 (GTK 3) under openbox: its window's area below a 19-pixel title bar.
const ScreenRect kWriterWindow{0, 19, 1280, 781};

TEST_P(EmbeddingOffsetTest, FindsTheBarATopLevelLeavesOut) {
    EXPECT_EQ(geometry::embeddingOffset(GetParam().topLevel, kWriterWindow), GetParam().expected);
}

// The offset is the gap between the two bottom edges: the window ends at 19 + 781 = 800 and the
// top level at 775, which gives 25. A gap of half a pixel is taken as rounding, and one above 100
// is too large for a bar. The widths must agree, and the top level may not start as far below the
// window's top as 60 against 19.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmbeddingOffsetTest,
    testing::Values(
        // Its own top level, title bar included, ends the menu bar's 25 pixels short.
        EmbeddingCase{"writer", {0, 0, 1280, 775}, ScreenPoint{0, 25}},
        EmbeddingCase{"windowItself", {0, 19, 1280, 781}, std::nullopt},
        EmbeddingCase{"withTitleBar", {0, 0, 1280, 800}, std::nullopt},
        EmbeddingCase{"halfPixelShort", {0, 19, 1280, 780.5}, std::nullopt},
        EmbeddingCase{"barOf100", {0, 19, 1280, 681}, ScreenPoint{0, 100}},
        EmbeddingCase{"barOf101", {0, 19, 1280, 680}, std::nullopt},
        EmbeddingCase{"narrower", {0, 0, 1000, 775}, std::nullopt},
        EmbeddingCase{"startsBelowTheTop", {0, 60, 1280, 700}, std::nullopt},
        EmbeddingCase{"notFinite", {kNaN, 0, 1280, 775}, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// The first frame ends at 97 + 703.5 = 800.5, half a pixel past the window's bottom at 800; the
// second ends at 753, which is 47 short.
TEST(ReportedTextGeometry, AFrameEndingWithinAPixelOfTheWindowReachesItsBottom) {
    EXPECT_TRUE(geometry::reachesWindowBottom({0, 97, 1280, 703.5}, kWriterWindow));
    EXPECT_FALSE(geometry::reachesWindowBottom({0, 97, 1280, 656}, kWriterWindow));
}

} // namespace
} // namespace tavlo
