/*
 * Checks how a focused field is read and edited through accessibility calls, using fake elements
 * that keep a log of reads, edits and timeouts. Most tests wrap one fake element in a target and
 * look at what it reports or at the order of the edits it makes. The last test goes one level up,
 * to the provider that turns the frontmost application into such a target.
 */
#include "insertion/element_text_editing_target.h"

#include <gtest/gtest.h>

#include "accessibility/focused_element_provider.h"
#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"
#include "support/fake_text_editing_target_provider.h"

namespace tavlo {
namespace {

using Kind = AccessibilityTextSelection::Kind;

ElementTextEditingTarget targetFor(const FakeElementRef &element, bool hidesDocument = false) {
    return ElementTextEditingTarget(FakeTextEditingTargetProvider::identityOf(element),
                                    hidesDocument);
}

TEST(ElementTextEditingTarget, FallsBackToTheTextMarkerRangeAndRefusesAnInvertedOne) {
    auto field = makeFakeTextField(1, "hello world", 0);
    field->selection.reset();
    field->markerRange = TextMarkerIndices{5, 7};
    // The marker indices are a start and an end, while the selection holds a start and a length: 5
    // to 7 becomes {5, 2}.
    EXPECT_EQ(targetFor(field).selection(), (AccessibilityTextSelection{Kind::marker, {5, 2}}));
    // An end before the start would give a length of -2, so no selection is reported at all.
    field->markerRange = TextMarkerIndices{5, 3};
    EXPECT_EQ(targetFor(field).selection(), std::nullopt);
    // A negative start is turned down before the field is asked, which the read count of zero
    // confirms.
    EXPECT_EQ(targetFor(field).text({Kind::marker, {-1, 2}}), std::nullopt);
    EXPECT_EQ(field->readCount("AXStringForRange"), 0);
}

TEST(ElementTextEditingTarget, FindsAWebAreaUpToThirtyOneAncestorsUp) {
    for (const auto &[depth, expected] : {std::pair{31, true}, std::pair{32, false}}) {
        auto web = FakeAccessibilityElement::make(100, "AXWebArea");
        std::vector<FakeElementRef> chain{web};
        // Each level hangs one group below the last, so the web area is exactly depth ancestors
        // above the end of the chain: found at 31, out of reach at 32.
        for (int level = 1; level <= depth; ++level) {
            auto next = FakeAccessibilityElement::make(100 + level, "AXGroup");
            chain.back()->addChild(next);
            chain.push_back(next);
        }
        EXPECT_EQ(targetFor(chain.back()).isInWebArea(), expected) << depth;
    }
    auto loop = FakeAccessibilityElement::make(7, "AXGroup");
    loop->elementAttributes.clear();
    // The element is its own parent, so a climb without a limit would never return.
    loop->parentElement = loop;
    EXPECT_FALSE(targetFor(loop).isInWebArea());
}

TEST(ElementTextEditingTarget, WritesTheSelectedTextOnlyWhereBothAreSettableAndTheDocumentIsShown) {
    auto field = makeEditableField(1, "x", 1);
    EXPECT_TRUE(targetFor(field).canWriteSelectedText());
    EXPECT_FALSE(targetFor(field, true).canWriteSelectedText());
    field->settable["AXSelectedText"] = false;
    EXPECT_FALSE(targetFor(field).canWriteSelectedText());
    // The range is judged apart from the text: making AXSelectedText read-only leaves it settable.
    EXPECT_EQ(targetFor(field).isSelectedRangeSettable(), true);
}

TEST(ElementTextEditingTarget, ReplacingTheSelectionInsertsFirstThenDeletesThenPlacesTheCaret) {
    auto field = makeEditableField(1, "hi :smi!", 7);
    field->selection = TextRange{3, 4};
    field->afterEdit = [](FakeAccessibilityElement &edited, std::string_view operation) {
        // Acts like an application that throws the caret to the end of the text after an edit. The
        // caret write itself is left out, as the hook would otherwise undo the very step under
        // test.
        if (operation != "setSelectedTextRange") {
            edited.selection = TextRange{static_cast<std::int64_t>(utf16Length(*edited.text)), 0};
        }
    };
    auto target = targetFor(field);
    EXPECT_EQ(target.replaceSelectedText({{3, 4}, ":smi", {"!", true}}, "😄"),
              SelectedTextWrite::written);
    // The emoji goes in at 7, the end of the selected ":smi", giving "hi :smi😄!". Deleting four
    // units from 3 then leaves "hi 😄!", with the caret thrown to 6. The last edit puts it at 5,
    // the start 3 plus the two UTF-16 units of the emoji. Inserting first means that a failed
    // insert leaves the typed text in place.
    EXPECT_EQ(field->edits, (std::vector<std::string>{"insertText@7", "deleteText@3,4",
                                                      "setSelectedTextRange@5,0"}));
    EXPECT_EQ(*field->text, "hi 😄!");
    EXPECT_EQ(field->selection, (TextRange{5, 0}));
}

// A word processor reports no caret for a moment after the delete, while a key the user typed may
// not show in its text yet: the caret stays where the application puts it.
TEST(ElementTextEditingTarget, ACaretTheFieldDoesNotReportIsNotMoved) {
    auto field = makeEditableField(1, "hi :smi", 7);
    field->afterEdit = [](FakeAccessibilityElement &edited, std::string_view operation) {
        if (operation == "deleteText") {
            edited.selection.reset();
        }
    };
    auto target = targetFor(field);
    // The missing caret does not turn the result into a failure, since the text itself has been
    // replaced.
    EXPECT_EQ(target.replaceSelectedText({{3, 4}, ":smi", {"", true}}, "😄"),
              SelectedTextWrite::written);
    EXPECT_EQ(field->edits, (std::vector<std::string>{"insertText@7", "deleteText@3,4"}));
    EXPECT_EQ(*field->text, "hi 😄");
}

// An insert answered too late may still land: the field decides. A refusal stays a refusal.
TEST(ElementTextEditingTarget, AnInsertWithoutAnAnswerInTimeCountsWhenTheFieldShowsIt) {
    struct Case {
        AccessibilityErrorCode answer;
        bool applied;
        SelectedTextWrite expected;
        std::string text;
    };
    // The first row's insert landed despite the error, so the delete follows and the trigger goes.
    // In the second nothing landed, so the trigger must stay and the result is pending. In the
    // third the text landed too, but a plain failure is final: no delete follows, and both trigger
    // and emoji remain.
    for (const auto &[answer, applied, expected, text] : {
             Case{kAXErrorCannotComplete, true, SelectedTextWrite::written, "hi 😄!"},
             Case{kAXErrorCannotComplete, false, SelectedTextWrite::pending, "hi :smi!"},
             Case{kAXErrorFailure, true, SelectedTextWrite::refused, "hi :smi😄!"},
         }) {
        SCOPED_TRACE(text);
        auto field = makeEditableField(1, "hi :smi!", 7);
        field->selection = TextRange{3, 4};
        field->editAnswers["insertText"] = answer;
        field->appliesUnansweredEdits = applied;
        auto target = targetFor(field);
        EXPECT_EQ(target.replaceSelectedText({{3, 4}, ":smi", {"!", true}}, "😄"), expected);
        EXPECT_EQ(*field->text, text);
    }
}

TEST(ElementTextEditingTargetProvider,
     HandsOutTheResolvedFieldWithTheTimeoutAndNeverAsksTheBusAboutUs) {
    FakeAccessibilityPlatform platform;
    auto application = FakeAccessibilityElement::make(1, "AXApplication");
    auto field = makeEditableField(2, "x", 1);
    application->focused =
        Expected<AccessibilityElementRef, AccessibilityErrorCode>(AccessibilityElementRef(field));
    platform.applications[10] = application;
    std::optional<FocusedApplication> frontmost =
        FocusedApplication{10, "Editor", "org.example.Editor"};
    // Both this provider and the one under test read the same frontmost variable by reference, so
    // each assignment below switches the application for both.
    SystemFocusedElementProvider elements(platform, [&] { return frontmost; });
    FakeTextEditingTargetProvider own;
    own.focused = makeEditableField(3, "ours", 4);
    ElementTextEditingTargetProvider provider(
        platform, elements, [&] { return frontmost; }, {}, 99, &own);

    const auto target = provider.focusedTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->identity(), (FocusedElementIdentity{10, 2, field}));
    EXPECT_FALSE(field->timeouts.empty());
    EXPECT_EQ(field->timeouts.back(), kDefaultMessagingTimeout);

    // Process 99 is the one given to the provider as its own. Its field must come from the own
    // provider, and the unchanged read count shows that the other application was not asked
    // either.
    frontmost = FocusedApplication{99, "Tavlo", "io.orvane.tavlo"};
    const auto reads = application->totalReads();
    ASSERT_TRUE(provider.focusedTarget());
    EXPECT_EQ(own.resolutions, 1);
    EXPECT_EQ(application->totalReads(), reads);

    frontmost.reset();
    EXPECT_FALSE(provider.focusedTarget());
    // A process number of 0 counts as no application, just like an empty frontmost.
    frontmost = FocusedApplication{0, {}, {}};
    EXPECT_FALSE(provider.focusedTarget());
}

} // namespace
} // namespace tavlo
