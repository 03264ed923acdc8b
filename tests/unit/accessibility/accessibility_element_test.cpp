/*
 * Checks caret lookup, time-limited reads and the resolving of suggestion popups on fake elements
 * whose attributes are set by hand. The fakes count reads and record the timeouts set on them, so
 * a test can show that an element was not asked at all. Time comes from a ManualClock, so
 * deadlines and slow answers take no real time. The popup tests build small element trees and look
 * at which element is taken to hold the caret.
 */
#include "accessibility/accessibility_element.h"

#include "accessibility/active_descendant_resolution.h"
#include "accessibility/bounded_tree_reader.h"
#include "support/fake_accessibility_element.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// One row of the table: the selection and the marker pair an element reports, and the caret
// expected from them. An empty expectation means that no caret may be found.
struct CaretCase {
    std::string_view name;
    std::optional<TextRange> selection;
    std::optional<TextMarkerIndices> markers;
    std::optional<CaretLocation> expected;
};

class CaretLocationTest : public testing::TestWithParam<CaretCase> {};

TEST_P(CaretLocationTest, ReadsCollapsedSelectionOrMarker) {
    auto element = FakeAccessibilityElement::make(1);
    element->selection = GetParam().selection;
    element->markerRange = GetParam().markers;
    EXPECT_EQ(caretLocation(*element), GetParam().expected);
}

// A selection is a location and a length, a marker pair a start and an end. Selection {5, 2} is
// not collapsed, so the caret comes from marker {7, 7}. Location 999'999'999 is the last one
// accepted; 1'000'000'000 counts as not found. Marker pairs {9, 4} and {4, 9} give no caret, the
// first being reversed and the second a real selection.
INSTANTIATE_TEST_SUITE_P(
    Rows, CaretLocationTest,
    testing::Values(
        CaretCase{"collapsedSelection", TextRange{5, 0}, std::nullopt, CaretLocation{5, CaretLocation::Source::selectedTextRange}},
        CaretCase{"selectionFallsBackToCollapsedMarker", TextRange{5, 2}, TextMarkerIndices{7, 7},
                  CaretLocation{7, CaretLocation::Source::textMarker}},
        CaretCase{"notFoundLocation", TextRange{1'000'000'000, 0}, std::nullopt, std::nullopt},
        CaretCase{"negativeLocation", TextRange{-1, 0}, std::nullopt, std::nullopt},
        CaretCase{"largestIndex", TextRange{999'999'999, 0}, std::nullopt,
                  CaretLocation{999'999'999, CaretLocation::Source::selectedTextRange}},
        CaretCase{"markerEndBeforeStart", std::nullopt, TextMarkerIndices{9, 4}, std::nullopt},
        CaretCase{"markerSelection", std::nullopt, TextMarkerIndices{4, 9}, std::nullopt},
        CaretCase{"nothing", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// The reversed pair is rejected in the element's own accessors too, so no negative length can come
// out of them.
TEST(AccessibilityElement, MarkerRangeWithEndBeforeStartHasNeitherRangeNorCaret) {
    auto element = FakeAccessibilityElement::make(1);
    element->markerRange = TextMarkerIndices{9, 4};
    EXPECT_EQ(element->selectedTextMarkerCharacterRange(), std::nullopt);
    EXPECT_EQ(element->selectedTextMarkerCaretIndex(), std::nullopt);
}

TEST(AccessibilityElement, ChildrenWithLimitZeroAsksNothing) {
    auto parent = FakeAccessibilityElement::make(1);
    parent->addChild(FakeAccessibilityElement::make(2)).addChild(FakeAccessibilityElement::make(3));
    EXPECT_TRUE(parent->children(0).empty());
    // Checked before the calls below, which do read the children. Zero shows that the limit was
    // tested before the attribute was asked for.
    EXPECT_EQ(parent->readCount("AXChildren"), 0);
    EXPECT_EQ(parent->children(1).size(), 1U);
    // A limit above the number of children returns those that exist.
    EXPECT_EQ(parent->children(10).size(), 2U);
}

TEST(AccessibilityElement, TextMarkerBoundsWithNegativeInputAsksNothing) {
    auto element = FakeAccessibilityElement::make(1);
    // This would answer any range, so the empty results below can only come from the check of the
    // input. A negative location and a negative length are each enough to stop the call.
    element->markerBounds = [](TextRange) { return ScreenRect{1, 2, 3, 4}; };
    EXPECT_EQ(element->textMarkerBounds({-1, 1}), std::nullopt);
    EXPECT_EQ(element->textMarkerBounds({1, -1}), std::nullopt);
    EXPECT_EQ(element->readCount("textMarkerBounds"), 0);
    EXPECT_EQ(element->textMarkerBounds({1, 1}), (ScreenRect{1, 2, 3, 4}));
}

TEST(BoundedTreeReader, ExpiredDeadlineCallsNothingAndLeavesTimeoutAlone) {
    ManualClock clock;
    auto element = FakeAccessibilityElement::make(1, "AXGroup");
    // A deadline equal to the current time already counts as expired: there is no read, and no
    // timeout is set that would need restoring.
    const BoundedTreeReader reader(clock, clock.uptime());
    EXPECT_EQ(reader.stringAttribute(*element, "AXRole"), std::nullopt);
    EXPECT_EQ(element->totalReads(), 0);
    EXPECT_TRUE(element->timeouts.empty());
}

TEST(BoundedTreeReader, LateAnswerIsDroppedAndDefaultTimeoutRestored) {
    ManualClock clock;
    auto element = FakeAccessibilityElement::make(1, "AXGroup");
    element->clock = &clock;
    // The fake's read moves the clock by 30 ms while the deadline is 20 ms away, so the answer
    // comes 10 ms late and is dropped although the element did give one.
    element->readLatency = std::chrono::milliseconds{30};
    const BoundedTreeReader reader(clock, clock.uptime() + std::chrono::milliseconds{20});
    EXPECT_EQ(reader.stringAttribute(*element, "AXRole"), std::nullopt);
    // One timeout for the read, 0.02 s being the time left, and one that puts the default back.
    // The restore must happen for a late answer as well, or the element would keep the short
    // limit.
    ASSERT_EQ(element->timeouts.size(), 2U);
    EXPECT_NEAR(element->timeouts[0].count(), 0.02, 1e-6);
    EXPECT_EQ(element->timeouts[1], kDefaultMessagingTimeout);
}

TEST(BoundedTreeReader, CapsEachReadAndScalesByShare) {
    ManualClock clock;
    auto element = FakeAccessibilityElement::make(1, "AXGroup");
    element->frameRect = ScreenRect{0, 0, 10, 10};
    // No latency is set, so 30 ms remain for both reads. The first would get all 30 ms but is held
    // to 20 ms. The second asks for a share of 0.5 and gets 15 ms, which is below the cap.
    const BoundedTreeReader reader(clock, clock.uptime() + std::chrono::milliseconds{30});
    EXPECT_EQ(reader.stringAttribute(*element, "AXRole"), "AXGroup");
    const auto frame = reader.read(*element, [](const AccessibilityElement &e) { return e.frame(); }, 0.5);
    ASSERT_TRUE(frame.has_value());
    EXPECT_NEAR(element->timeouts[0].count(), 0.02, 1e-6);  // capped
    // Index 2, because each read records two timeouts: its own and the restored default.
    EXPECT_NEAR(element->timeouts[2].count(), 0.015, 1e-6); // half of 30 ms
}

TEST(BoundedTreeReader, RefusedTimeoutEndsTheReadWithoutResult) {
    ManualClock clock;
    auto element = FakeAccessibilityElement::make(1, "AXGroup");
    // Without an accepted timeout the read could not be bounded, so the attribute must not be
    // asked for even with a full second left.
    element->refusesTimeout = true;
    const BoundedTreeReader reader(clock, clock.uptime() + std::chrono::seconds{1});
    EXPECT_EQ(reader.stringAttribute(*element, "AXRole"), std::nullopt);
    EXPECT_EQ(element->readCount("AXRole"), 0);
}

// A field F showing a suggestion popup: focus sits on an option of a list that the field owns.
class ActiveDescendantResolutionTest : public testing::Test {
protected:
    void SetUp() override {
        // A suggestion needs these links together: the field is expanded, it owns the list, the
        // option sits below that list, and the option names the field as its caret holder. The
        // tests below break or replace one link at a time.
        field->expanded = true;
        field->owned = {list};
        // list > group1 > group2 > option
        list->addChild(group1);
        group1->addChild(group2);
        group2->addChild(option);
        option->caretHolderElement = field;
    }
    FakeElementRef field = FakeAccessibilityElement::make(1, "AXComboBox");
    FakeElementRef list = FakeAccessibilityElement::make(2, "AXList");
    FakeElementRef group1 = FakeAccessibilityElement::make(3, "AXGroup");
    FakeElementRef group2 = FakeAccessibilityElement::make(4, "AXGroup");
    FakeElementRef option = FakeAccessibilityElement::make(5, "AXStaticText");
};

TEST_F(ActiveDescendantResolutionTest, OptionInsideOwnedListLeadsToTheField) {
    // Going up from the option passes group2 and group1 and meets the owned list as the third
    // ancestor.
    const auto result = ActiveDescendantResolution::resolve(option);
    EXPECT_EQ(result.kind, ActiveDescendantResolution::Kind::suggestion);
    EXPECT_TRUE(sameElement(result.suggestionCaretHolder, field));
}

TEST_F(ActiveDescendantResolutionTest, FocusedElementHoldingTheCaretIsItsOwnHolder) {
    // Two ways to the same result: the field names itself as holder, and then the option names
    // none at all.
    field->caretHolderElement = field;
    EXPECT_EQ(ActiveDescendantResolution::resolve(field).kind, ActiveDescendantResolution::Kind::caretHolder);
    option->caretHolderElement.reset();
    EXPECT_EQ(ActiveDescendantResolution::resolve(option).kind, ActiveDescendantResolution::Kind::caretHolder);
}

TEST_F(ActiveDescendantResolutionTest, CollapsedHolderIsElsewhere) {
    // The list is still owned and still above the option, so being expanded is a condition of its
    // own.
    field->expanded = false;
    EXPECT_EQ(ActiveDescendantResolution::resolve(option).kind, ActiveDescendantResolution::Kind::elsewhere);
}

TEST_F(ActiveDescendantResolutionTest, ExpandedHighestEditableAncestorOwnsTheList) {
    auto outer = FakeAccessibilityElement::make(9, "AXGroup");
    // The field itself no longer qualifies; the expanded owner has to be found through its
    // AXHighestEditableAncestor attribute.
    field->expanded = false;
    field->elementAttributes["AXHighestEditableAncestor"] = outer;
    outer->expanded = true;
    outer->owned = {list};
    EXPECT_EQ(ActiveDescendantResolution::resolve(option).kind, ActiveDescendantResolution::Kind::suggestion);
}

TEST_F(ActiveDescendantResolutionTest, OwnerThatIsTheFocusedElementIsASuggestion) {
    option->expanded = true;
    // Element 42 is not above the option, so walking up the tree cannot find an owned list. The
    // suggestion follows from the expanded owner being the focused element.
    option->owned = {FakeAccessibilityElement::make(42)};
    field->expanded = false;
    field->elementAttributes["AXHighestEditableAncestor"] = option;
    EXPECT_EQ(ActiveDescendantResolution::resolve(option).kind, ActiveDescendantResolution::Kind::suggestion);
}

// The owned list as the n-th ancestor of the focused option.
ActiveDescendantResolution::Kind resolveWithListAsAncestor(int n) {
    auto field = FakeAccessibilityElement::make(1, "AXComboBox");
    auto list = FakeAccessibilityElement::make(2, "AXList");
    field->expanded = true;
    field->owned = {list};
    auto top = list;
    // Puts n - 1 groups between the list and the option. For n = 3 these are ids 10 and 11, so the
    // way up is 11, 10, list, and the list is the third ancestor; for n = 1 the option sits
    // directly in the list.
    for (int id = 10; id < 10 + n - 1; ++id) {
        auto group = FakeAccessibilityElement::make(id, "AXGroup");
        top->addChild(group);
        top = group;
    }
    auto option = FakeAccessibilityElement::make(99, "AXStaticText");
    top->addChild(option);
    option->caretHolderElement = field;
    return ActiveDescendantResolution::resolve(option).kind;
}

// Three matches the depth of the fixture above; eight and nine pin both sides of the limit. A list
// one level too far up is treated as if the option did not belong to the field.
TEST(ActiveDescendantResolution, LooksAtMostEightAncestorsUp) {
    EXPECT_EQ(resolveWithListAsAncestor(3), ActiveDescendantResolution::Kind::suggestion);
    EXPECT_EQ(resolveWithListAsAncestor(8), ActiveDescendantResolution::Kind::suggestion);
    EXPECT_EQ(resolveWithListAsAncestor(9), ActiveDescendantResolution::Kind::elsewhere);
}

} // namespace
} // namespace tavlo
