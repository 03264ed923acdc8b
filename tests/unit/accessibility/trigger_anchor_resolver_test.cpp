/*
 * Checks where on screen the popup anchor for a typed trigger lands and what the resolver logs
 * about it. The fixture supplies windows, displays, clock and log, and fake elements answer for
 * text, caret and rectangles. Resolving goes from precise to coarse: the trigger character's
 * bounds, marker bounds, the current line, the element's frame, then the window. A rectangle that
 * fails the rejection tests makes it go on to the next source. Later tests cover carets read too
 * early or late and toolkits that report wrong heights or positions.
 */
#include "accessibility/trigger_anchor_resolver.h"

#include "debug_log/debug_log.h"
#include "support/fake_accessibility_element.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

const ScreenRect kDisplay{0, 0, 1280, 800};
// Its right edge is at 500 and its height is 20; the tolerance rows in the rejection table are
// measured from that edge.
const ScreenRect kField{100, 100, 400, 20};
const ScreenRect kWindow{50, 50, 800, 600};

class TriggerAnchorResolverTest : public testing::Test {
protected:
    // Both callbacks capture the fixture and look up its members when called, so a test may change
    // windows or displays after making the resolver. The resolver must not outlive the fixture.
    TriggerAnchorResolver makeResolver() {
        return TriggerAnchorResolver(
            [this](std::int32_t pid) -> std::optional<ScreenRect> {
                if (const auto found = windows.find(pid); found != windows.end()) {
                    return found->second;
                }
                return std::nullopt;
            },
            [this] { return displays; }, clock, log);
    }
    [[nodiscard]] DebugEvent lastEvent() const {
        const auto events = log.snapshot();
        return events.empty() ? DebugEvent{} : events.back();
    }
    [[nodiscard]] std::string field(const DebugEvent &event, std::string_view key) const {
        for (const auto &f : event.fields) {
            if (f.key == key) {
                return f.value;
            }
        }
        // A text that no expected value uses, so an absent field fails the comparison with a
        // readable message.
        return "<missing>";
    }

    // Stands before log, which is built from it: members are initialised in the order of their
    // declaration.
    ManualClock clock;
    DebugLog log{clock};
    std::vector<ScreenRect> displays{kDisplay};
    std::map<std::int32_t, ScreenRect> windows{{42, kWindow}};
};

struct RejectionCase {
    std::string_view name;
    ScreenRect rect;
    std::optional<ScreenRect> elementFrame;
    std::optional<std::string> expected;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RejectionReasonTest : public TriggerAnchorResolverTest, public testing::WithParamInterface<RejectionCase> {};

TEST_P(RejectionReasonTest, GivesTheFirstFailingTest) {
    auto resolver = makeResolver();
    // Displays are read per resolution; an estimate on an empty element loads them.
    (void)resolver.accessibilityAnchor(FakeAccessibilityElement::make(1));
    EXPECT_EQ(resolver.rejectionReason(GetParam().rect, GetParam().elementFrame), GetParam().expected);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The pairs of rows mark the limits. A height of 300 passes and 301 fails. The field ends at 500,
// so x 508 is 8 away and passes, while 509 fails. Zero width is fine unless the origin is 0,0 as
// well. A rectangle 75% as wide and 95% as high as its element is taken for the element itself
// when that is 100 high, but not when it is 60 high, where a line of text may well fill the
// height.
INSTANTIATE_TEST_SUITE_P(
    Rows, RejectionReasonTest,
    testing::Values(
        RejectionCase{"nanOrigin", {kNaN, 0, 2, 10}, std::nullopt, "not finite"},
        RejectionCase{"infiniteHeight", {1, 1, 2, kInf}, std::nullopt, "not finite"},
        RejectionCase{"negativeWidth", {1, 1, -1, 10}, std::nullopt, "empty"},
        RejectionCase{"zeroHeight", {1, 1, 2, 0}, std::nullopt, "empty"},
        RejectionCase{"height301", {1, 1, 2, 301}, std::nullopt, "taller than 300"},
        RejectionCase{"height300", {1, 1, 2, 300}, std::nullopt, std::nullopt},
        RejectionCase{"zeroWidthAtOrigin", {0, 0, 0, 16}, std::nullopt, "all zero"},
        RejectionCase{"zeroWidthOneRight", {1, 0, 0, 16}, std::nullopt, std::nullopt},
        RejectionCase{"offScreen", {2000, 2000, 2, 16}, std::nullopt, "off screen"},
        RejectionCase{"oneAwayFromDisplayEdge", {1281, 100, 2, 16}, std::nullopt, std::nullopt},
        RejectionCase{"nineRightOfElement", {509, 100, 2, 16}, kField, "outside element"},
        RejectionCase{"eightRightOfElement", {508, 100, 2, 16}, kField, std::nullopt},
        RejectionCase{"wholeTallElement", {100, 101, 300, 95}, ScreenRect{100, 100, 400, 100}, "is the element"},
        RejectionCase{"wholeShortElement", {100, 101, 300, 57}, ScreenRect{100, 100, 400, 60}, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(TriggerAnchorResolverTest, NothingIsOffScreenWithoutDisplays) {
    // An empty display list must switch the off-screen test off; otherwise each rectangle would be
    // rejected when the displays cannot be read.
    displays.clear();
    auto resolver = makeResolver();
    (void)resolver.accessibilityAnchor(FakeAccessibilityElement::make(1));
    EXPECT_EQ(resolver.rejectionReason({90000, 90000, 2, 16}, std::nullopt), std::nullopt);
}

// A field whose characters are 8 points wide on one 20-point line.
FakeElementRef typedField(std::string text, std::int64_t caret) {
    auto element = makeFakeTextField(7, std::move(text), caret);
    element->frameRect = kField;
    // The character at index 8 starts at 100 + 8 * 8 = 164. A range of length 0 gives a rectangle
    // of width 0 at the caret.
    element->rangeBounds = [](TextRange r) -> std::optional<ScreenRect> {
        return ScreenRect{100.0 + 8.0 * static_cast<double>(r.location), 102, 8.0 * static_cast<double>(r.length), 16};
    };
    return element;
}

TEST_F(TriggerAnchorResolverTest, AnchorsAtTheTriggerCharacter) {
    // The caret at 11 less the 3 characters of the trigger gives index 8, the colon, and so x 164.
    auto element = typedField("hello w :sm", 11);
    auto resolver = makeResolver();
    const auto anchor = resolver.resolve(42, element, ":sm");
    EXPECT_EQ(anchor, (TriggerAnchor{{164, 102, 8, 16}, TriggerAnchor::Source::characterBounds}));
    const auto event = lastEvent();
    EXPECT_EQ(event.name, "anchor.resolve");
    EXPECT_EQ(event.level, DebugEvent::Level::info);
    EXPECT_EQ(field(event, "source"), "A1");
    EXPECT_EQ(field(event, "rect"), "164,102 8\u00D716");
    EXPECT_EQ(field(event, "element"), "100,100 400\u00D720");
    // The code before the @ tells how the caret was found: C1 from the selection, C2 from text
    // markers, and C0 alone when there is none.
    EXPECT_EQ(field(event, "caret"), "C1@11");
    // The manual clock is not moved in this test, so the elapsed time is exactly 0.
    EXPECT_EQ(field(event, "ms"), "0");
}

TEST_F(TriggerAnchorResolverTest, OtherTextAtTheTriggerSkipsToMarkerBounds) {
    // Index 8 holds a colon, but the text from there is \":xy\" and not \":sm\", so the
    // character's bounds cannot be used although they are readable.
    auto element = typedField("hello w :xy", 11);
    element->markerRangeBounds = ScreenRect{300, 102, 2, 16};
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, element, ":sm"),
              (TriggerAnchor{{300, 102, 2, 16}, TriggerAnchor::Source::markerBounds}));
}

TEST_F(TriggerAnchorResolverTest, CaretBeforeTriggerLengthFallsToTheLine) {
    // The trigger would start at 1 - 3 = -2, before the text, so no character can be asked for its
    // bounds.
    auto element = typedField("ab", 1);
    element->lineForIndex[1] = 0;
    // The line covers both characters, which makes the expected rectangle 2 * 8 = 16 wide.
    element->rangeForLine[0] = TextRange{0, 2};
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, element, ":sm"), (TriggerAnchor{{100, 102, 16, 16}, TriggerAnchor::Source::currentLine}));
}

TEST_F(TriggerAnchorResolverTest, TextMarkerCaretPrefersMarkerRectangle) {
    auto element = typedField("abc", 3);
    // Leaves the text markers as the only source for the caret. The range bounds would still
    // answer, so the expected x of 200 shows that the marker rectangle is preferred.
    element->selection.reset();
    element->markerRange = TextMarkerIndices{3, 3};
    element->markerBounds = [](TextRange) -> std::optional<ScreenRect> { return ScreenRect{200, 102, 8, 16}; };
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, element, ""), (TriggerAnchor{{200, 102, 8, 16}, TriggerAnchor::Source::markerBounds}));
    EXPECT_EQ(field(lastEvent(), "caret"), "C2@3");
}

TEST_F(TriggerAnchorResolverTest, EmptyFieldUsesTheZeroLengthRangeAtTheCaret) {
    // There is no character to measure. The range {0, 0} gives a rectangle of width 0, which
    // passes because its origin is not 0,0.
    auto element = typedField("", 0);
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, element, ""), (TriggerAnchor{{100, 102, 0, 16}, TriggerAnchor::Source::characterBounds}));
}

TEST_F(TriggerAnchorResolverTest, UnusableRectanglesFallToTheElementFrame) {
    auto element = typedField("abc", 3);
    // The element answers, but with a rectangle that is no use; an answer like this must be
    // treated as none, or the anchor would land in the display's corner.
    element->rangeBounds = [](TextRange) -> std::optional<ScreenRect> { return ScreenRect{0, 0, 0, 0}; };
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, element, ""), (TriggerAnchor{kField, TriggerAnchor::Source::focusedElement}));
}

TEST_F(TriggerAnchorResolverTest, NoElementFallsToTheWindowAtWarningLevel) {
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, nullptr, ":sm"), (TriggerAnchor{kWindow, TriggerAnchor::Source::displayFallback}));
    const auto event = lastEvent();
    // Reaching the last fallback is logged as a warning, while a character anchor is logged at
    // info level.
    EXPECT_EQ(event.level, DebugEvent::Level::warning);
    EXPECT_EQ(field(event, "source"), "A5");
    EXPECT_EQ(field(event, "element"), "none");
    EXPECT_EQ(field(event, "caret"), "C0");
}

TEST_F(TriggerAnchorResolverTest, NoWindowGivesTheNullRectangle) {
    auto resolver = makeResolver();
    // Process 0 has no entry in windows, so even the last fallback has nothing to offer; callers
    // have to expect a null rectangle.
    const auto anchor = resolver.resolve(0, nullptr, "");
    EXPECT_TRUE(anchor.rect.isNull());
    EXPECT_EQ(anchor.source, TriggerAnchor::Source::displayFallback);
    EXPECT_EQ(field(lastEvent(), "rect"), "null");
}

TEST_F(TriggerAnchorResolverTest, ElapsedTimeIsRecordedInWholeMilliseconds) {
    auto element = typedField("abc", 3);
    element->clock = &clock;
    // One read of 700 microseconds is less than a whole millisecond; the time shows only because
    // the resolver makes several, two being 1.4 ms already.
    element->readLatency = std::chrono::microseconds{700};
    auto resolver = makeResolver();
    (void)resolver.resolve(42, element, "");
    EXPECT_NE(field(lastEvent(), "ms"), "0");
}

// The caret read after the next letter was typed, or before the letter the keys told: the anchor
// is the trigger's character.
TEST_F(TriggerAnchorResolverTest, LettersTypedBeforeTheCaretWasReadKeepTheTrigger) {
    auto element = typedField("hello w :s", 10);
    auto resolver = makeResolver();
    // Counting back one character from the caret gives 10 - 1 = 9, the letter s. The colon is at
    // 8, so the resolver has to look further back than the trigger's length.
    EXPECT_EQ(resolver.resolve(42, element, ":"),
              (TriggerAnchor{{164, 102, 8, 16}, TriggerAnchor::Source::characterBounds}));
    EXPECT_EQ(resolver.resolve(42, element, ":s"),
              (TriggerAnchor{{164, 102, 8, 16}, TriggerAnchor::Source::characterBounds}));
    // Read before the letter the keys already told.
    auto early = typedField("hello w :", 9);
    // Here counting back goes too far: 9 - 2 = 7 is the space before the colon. The anchor still
    // has to be index 8.
    EXPECT_EQ(resolver.resolve(42, early, ":s"),
              (TriggerAnchor{{164, 102, 8, 16}, TriggerAnchor::Source::characterBounds}));
    // A space after it: the caret has moved on from the trigger.
    auto movedOn = typedField("hello w : s", 11);
    // Gives the next source a rectangle of its own, so the result shows that the colon at 8 was
    // passed over.
    movedOn->markerRangeBounds = ScreenRect{300, 102, 2, 16};
    EXPECT_EQ(resolver.resolve(42, movedOn, ":"),
              (TriggerAnchor{{300, 102, 2, 16}, TriggerAnchor::Source::markerBounds}));
}

// Characters reported 8 wide with their line's top but no height, the line 84 wide and 3 high.
FakeElementRef topOnlyField(std::string text, std::int64_t caret) {
    auto element = typedField(std::move(text), caret);
    // Higher than one line, so that a rectangle below the reported top still fits into the
    // element.
    element->frameRect = ScreenRect{100, 100, 400, 200};
    element->rangeBounds = [](TextRange r) -> std::optional<ScreenRect> {
        if (r.length > 1) {
            return ScreenRect{100, 102, 84, 3};
        }
        // The height of 0 makes this rectangle unusable as it stands, while its x and top are
        // right.
        return ScreenRect{100.0 + 8.0 * static_cast<double>(r.location), 102, 8, 0};
    };
    return element;
}

TEST_F(TriggerAnchorResolverTest, CharacterWithoutHeightAnchorsTheLineBelowItsTop) {
    auto element = topOnlyField("hello w :s", 10);
    // The line is looked up for the trigger's index 8, not for the caret at 10.
    element->lineForIndex[8] = 0;
    element->rangeForLine[0] = TextRange{0, 10};
    auto resolver = makeResolver();
    // Position and width come from the character. The height of 20 is neither the character's 0
    // nor the line's 3, since both are too small for text.
    EXPECT_EQ(resolver.resolve(42, element, ":s"),
              (TriggerAnchor{{164, 102, 8, 20}, TriggerAnchor::Source::characterBounds}));
}

TEST_F(TriggerAnchorResolverTest, LineThinnerThanTextIsNoAnchor) {
    auto element = topOnlyField("hello w :s", 10);
    element->rangeBounds = [](TextRange r) -> std::optional<ScreenRect> {
        return r.length > 1 ? std::optional<ScreenRect>(ScreenRect{100, 102, 84, 3}) : std::nullopt;
    };
    // Keyed by the caret's index 10, because the current line is found from the caret and not from
    // the trigger.
    element->lineForIndex[10] = 0;
    element->rangeForLine[0] = TextRange{0, 10};
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, element, ":s"),
              (TriggerAnchor{{100, 100, 400, 200}, TriggerAnchor::Source::focusedElement}));
}

// Every character reported at the first line's y, 16 high: the trigger on the third line is moved
// down two lines.
TEST_F(TriggerAnchorResolverTest, CharactersReportedOnTheFirstLineMoveToTheirOwn) {
    auto element = typedField("ab\ncd\nx :s", 10);
    element->frameRect = ScreenRect{100, 100, 400, 200};
    // The colon at index 8 follows two line breaks, so its line is 2, counted from 0.
    element->lineForIndex[8] = 2;
    element->rangeForLine[0] = TextRange{0, 2};
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, element, ":s"),
              (TriggerAnchor{{164, 134, 8, 16}, TriggerAnchor::Source::characterBounds}));
}

// A paragraph whose top level ends 25 above its window's bottom (the window is 50,50 800x600).
TEST_F(TriggerAnchorResolverTest, DocumentWhoseTopLevelLeavesABarOutIsMovedToWhereItIsDrawn) {
    auto topLevel = FakeAccessibilityElement::make(1);
    // Ends at 31 + 594 = 625, while the window ends at 50 + 600 = 650. The 25 between them is the
    // shift, which turns y 102 into 127.
    topLevel->frameRect = ScreenRect{50, 31, 800, 594};
    auto document = FakeAccessibilityElement::make(2);
    document->frameRect = ScreenRect{50, 100, 800, 400};
    auto element = typedField("hello w :sm", 11);
    // The order of the chain matters: the shift is measured at the top level, which the resolver
    // can reach only through the element's parents.
    topLevel->addChild(document);
    document->addChild(element);
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, element, ":sm"),
              (TriggerAnchor{{164, 127, 8, 16}, TriggerAnchor::Source::characterBounds}));
    // A top level that ends where its window does: nothing moves.
    topLevel->frameRect = ScreenRect{50, 31, 800, 619};
    // The top level now ends at 31 + 619 = 650, level with the window, so the shift is 0. The same
    // resolver is used again, so a shift kept from the first call would show here.
    EXPECT_EQ(resolver.resolve(42, element, ":sm"),
              (TriggerAnchor{{164, 102, 8, 16}, TriggerAnchor::Source::characterBounds}));
    // Without the window nothing is measured.
    topLevel->frameRect = ScreenRect{50, 31, 800, 594};
    // Process 7 has no window in the fixture. The bar is left out again as in the first case, but
    // without a window's bottom to compare with, the position stays as reported.
    EXPECT_EQ(resolver.resolve(7, element, ":sm"),
              (TriggerAnchor{{164, 102, 8, 16}, TriggerAnchor::Source::characterBounds}));
}

// A root pane that leaves the window's last 25 pixels out below a window that ends where it should:
// moved only when the window does not list it among its children (another layer embeds it); a
// listed one stands above a status bar of the window's own.
TEST_F(TriggerAnchorResolverTest, RootPaneTheWindowDoesNotListIsMovedByTheBarItLeavesOut) {
    auto window = FakeAccessibilityElement::make(1);
    // Ends at 650 like the real window, so the top level gives no shift and the root pane has to
    // be looked at.
    window->frameRect = ScreenRect{50, 31, 800, 619};
    auto rootPane = FakeAccessibilityElement::make(2);
    // Ends at 50 + 575 = 625, which is 25 short of the window.
    rootPane->frameRect = ScreenRect{50, 50, 800, 575};
    auto element = typedField("hello w :sm", 11);
    rootPane->addChild(element);
    // Sets only the upward link. The pane knows its parent while the window's list of children
    // lacks it, which is the mark of an embedded layer; addChild would list it.
    rootPane->parentElement = window;
    auto resolver = makeResolver();
    EXPECT_EQ(resolver.resolve(42, element, ":sm"),
              (TriggerAnchor{{164, 127, 8, 16}, TriggerAnchor::Source::characterBounds}));
    // The frames stay as they were; being listed is the only change, and it alone takes the shift
    // away.
    window->addChild(rootPane);
    EXPECT_EQ(resolver.resolve(42, element, ":sm"),
              (TriggerAnchor{{164, 102, 8, 16}, TriggerAnchor::Source::characterBounds}));
}

TEST(TriggerAnchorSource, RawValuesAndCodesRoundTrip) {
    using S = TriggerAnchor::Source;
    // The codes do not follow the order in which sources are tried: the rendered caret has A6,
    // after the window fallback's A5.
    const std::vector<std::pair<S, std::string_view>> codes{{S::renderedCaret, "A6"},  {S::characterBounds, "A1"},
                                                            {S::markerBounds, "A2"},   {S::currentLine, "A3"},
                                                            {S::focusedElement, "A4"}, {S::displayFallback, "A5"}};
    for (const auto &[source, code] : codes) {
        EXPECT_EQ(parseTriggerAnchorSource(rawValue(source)), source);
        EXPECT_EQ(diagnosticCode(source), code);
    }
    // Diagnostic codes are for the log only. The parser takes raw values, so a code must not be
    // accepted in their place.
    EXPECT_EQ(parseTriggerAnchorSource("A1"), std::nullopt);
}

} // namespace
} // namespace tavlo
