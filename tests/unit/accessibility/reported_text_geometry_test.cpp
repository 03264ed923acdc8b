#include "accessibility/reported_text_geometry.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

namespace geometry = reported_text_geometry;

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

TEST_P(LineBelowTopTest, TakesTheLineBoxOnlyWhereItReachesBelowTheTop) {
    EXPECT_TRUE(geometry::isTopOnly(kTopOnlyColon));
    EXPECT_EQ(geometry::lineBelowTop(kTopOnlyColon, GetParam().lineBox), GetParam().expected);
}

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

TEST(ReportedTextGeometry, OnlyZeroHeightBoxesTellATopAlone) {
    EXPECT_FALSE(geometry::isTopOnly({458, 266, 8, 17}));
    EXPECT_FALSE(geometry::isTopOnly({458, 266, -152, 0}));
    EXPECT_FALSE(geometry::isTopOnly({kNaN, 266, 8, 0}));
    EXPECT_TRUE(geometry::isTopOnly({458, 266, 0, 0}));
}

struct LateCase {
    std::string_view name;
    std::u16string_view textBeforeCaret;
    std::u16string_view triggerText;
    std::optional<std::int64_t> expected;
};
class TriggerBehindLettersTest : public testing::TestWithParam<LateCase> {};

TEST_P(TriggerBehindLettersTest, FindsTheTriggerBehindLettersTypedAfterIt) {
    EXPECT_EQ(
        geometry::triggerDistanceBehindLetters(GetParam().textBeforeCaret, GetParam().triggerText),
        GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, TriggerBehindLettersTest,
                         testing::Values(LateCase{"oneLetterAfterColon", u"hello w :s", u":", 2},
                                         LateCase{"oneLetterAfterQuery", u"hi :sm", u":s", 3},
                                         LateCase{"digitsAndSigns", u"x :+1_-", u":", 5},
                                         // A letter outside the basic plane is two units.
                                         LateCase{"astralLetter", u"x :\U0001D49C", u":", 3},
                                         LateCase{"eightLetters", u":abcdefgh", u":", 9},
                                         LateCase{"nineLetters", u":abcdefghi", u":", std::nullopt},
                                         LateCase{"nothingAfter", u"hi :s", u":s", std::nullopt},
                                         LateCase{"spaceAfter", u"hi : s", u":", std::nullopt},
                                         LateCase{"punctuationAfter", u"hi :s.", u":s",
                                                  std::nullopt},
                                         LateCase{"triggerGone", u"hi s", u":", std::nullopt},
                                         LateCase{"emptyTrigger", u"hi s", u"", std::nullopt}),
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
    std::vector<ScreenRect> frames;
    std::optional<ScreenPoint> expected;
};
class EmbeddingOffsetTest : public testing::TestWithParam<EmbeddingCase> {};

TEST_P(EmbeddingOffsetTest, FindsTheElementReportedAwayFromItsContainer) {
    EXPECT_EQ(geometry::embeddingOffset(GetParam().frames), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EmbeddingOffsetTest,
    testing::Values(
        // LibreOffice Writer 7.4 (GTK 3): paragraph, document, scroll pane, panel, root pane, and
        // the toolkit's panel below the 25-pixel menu bar.
        EmbeddingCase{"writer",
                      {{207, 236, 793, 18},
                       {0, 122, 1207, 631},
                       {0, 97, 1221, 656},
                       {0, 97, 1280, 656},
                       {0, 19, 1280, 756},
                       {0, 44, 1280, 756}},
                      ScreenPoint{0, 25}},
        // Kate: its fillers share their container's frame.
        EmbeddingCase{"kate",
                      {{323, 249, 652, 401},
                       {280, 248, 756, 403},
                       {280, 248, 756, 403},
                       {280, 199, 756, 452}},
                      std::nullopt},
        EmbeddingCase{"roundedAtScale", {{10.5, 20.5, 100, 50}, {10, 20, 100.5, 50}}, std::nullopt},
        EmbeddingCase{"emptyChild", {{0, 0, 0, 0}, {5, 5, 0, 0}}, std::nullopt},
        EmbeddingCase{"elementAlone", {{0, 0, 10, 10}}, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
