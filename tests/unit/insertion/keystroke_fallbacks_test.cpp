/*
 * Drives the keystroke routes that replace a typed trigger such as ":smi" with an emoji or with
 * nothing: selecting it with Shift+Left and typing over it, deleting it with BackSpaces, and
 * typing at the caret. Tests on a fixture put text into a fake field, bend the field, the keys or
 * the pacing through hooks, and run either one route or the whole chain through replace(). They
 * then check the result, the keys posted, the trail or record of attempts and the text left
 * behind. Hooks must be in place before the call, since they fire while it runs.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "insertion/insertion_schedules.h"
#include "insertion/keystroke_simulating.h"
#include "unit/insertion/replacer_fixture.h"

namespace tavlo {
namespace {

using Result = DirectReplacementResult;
using Outcome = KeyboardSelectionOutcome;
using Strings = std::vector<std::string>;
using std::chrono::milliseconds;

// --- Keyboard selection of the trigger.

TEST(KeyboardSelection, BatchSelectsAtOnceAndTypesOverTheVerifiedSelection) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    InsertionAttemptRecord record;
    // The fourth argument chooses the mode: false posts all the presses and then looks at the
    // selection, true waits for each press to show before posting the next.
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, record,
                                                   f.stop.get_token()),
              Outcome::replaced);
    // One press for each of the four characters of ":smi". The text key alone replaces the
    // selection, so no BackSpace is posted.
    EXPECT_EQ(f.keys.posted,
              (Strings{"Left+Shift", "Left+Shift", "Left+Shift", "Left+Shift", "text:😄"}));
    EXPECT_FALSE(record.step);
    // Ranges are written as location,length. "hi " takes three units and the trigger four, so the
    // caret moves from 7 back to 3 and the expected selection is 3,4.
    EXPECT_EQ(record.trigger, "3,4");
    EXPECT_EQ(record.seen, "3,4");
    // The first look already shows the selection, so no waiting time is added.
    EXPECT_EQ(record.ms, 0);
    EXPECT_EQ(f.text(), "hi 😄");
}

TEST(KeyboardSelection, AFieldHidingItsSelectionIsRememberedAndWaitedForBrieflyNextTime) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    f.keys.hidesSelection = true;
    InsertionAttemptRecord first;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, first,
                                                   f.stop.get_token()),
              Outcome::replaced);
    // The presses did select the trigger, but the field kept reporting the bare caret at 7 for the
    // whole 200 ms. The text is typed all the same, and K7 marks that this was done over an unseen
    // selection.
    EXPECT_EQ(first.step, DiagnosticFieldCode::K7);
    EXPECT_EQ(first.seen, "7,0");
    EXPECT_EQ(first.ms, 200);
    EXPECT_EQ(f.text(), "hi 😄");
    EXPECT_TRUE(f.replacer.fieldHidingSelection() == f.identity());

    // The first run left the emoji in the field, so text and caret are put back by hand. The
    // sleeps are cleared to make the total below cover the second run alone.
    f.field->text = "hi :smi";
    f.field->selection = TextRange{7, 0};
    f.pacing.sleeps.clear();
    InsertionAttemptRecord second;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, second,
                                                   f.stop.get_token()),
              Outcome::replaced);
    // K8 instead of K7 tells that the field was already known to hide its selection, which is why
    // 31 ms of waiting are enough here where the first run took 200.
    EXPECT_EQ(second.step, DiagnosticFieldCode::K8);
    EXPECT_EQ(f.pacing.sleptInAll(), milliseconds{31});
}

// On a line holding right-to-left text Shift+Left may select forwards, over the user's text after
// the caret: a selection nobody can see is never typed over there.
TEST(KeyboardSelection, ALineWithRightToLeftTextIsNeverTypedOverUnseen) {
    ReplacerFixture f;
    f.focusField("שלום :smi");
    f.keys.hidesSelection = true;
    InsertionAttemptRecord record;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, record,
                                                   f.stop.get_token()),
              Outcome::inconclusive);
    // The presses themselves still go out, as they change no text. What is held back is the text
    // key, because the selection they made cannot be checked.
    EXPECT_EQ(f.keys.posted, (Strings{"Left+Shift", "Left+Shift", "Left+Shift", "Left+Shift"}));
    EXPECT_EQ(f.text(), "שלום :smi");
}

TEST(KeyboardSelection, RememberedFieldShowingPartOfTheTriggerIsForgottenAndGetsTheLongerFollowUp) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    f.keys.hidesSelection = true;
    InsertionAttemptRecord first;
    (void)f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, first,
                                               f.stop.get_token());
    f.field->text = "hi :smi";
    f.field->selection = TextRange{7, 0};
    // The field is still remembered as hiding its selection although it now shows it, so the
    // second run starts from an outdated belief.
    f.keys.hidesSelection = false;
    f.keys.swallowedPresses = {6, 7, 8}; // only the first press of this batch lands
    InsertionAttemptRecord second;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, second,
                                                   f.stop.get_token()),
              Outcome::inconclusive);
    // One landed press moves the caret from 7 to 6 and the field shows 6,1. A visible selection,
    // even a partial one, disproves the memory, so it is dropped, and since 6,1 is not the whole
    // trigger nothing is typed.
    EXPECT_FALSE(f.replacer.fieldHidingSelection());
    EXPECT_EQ(second.seen, "6,1");
    EXPECT_EQ(f.text(), "hi :smi");
}

TEST(KeyboardSelection, StepwiseInAFieldThatNeverShowsTheSelectionIsInconclusiveAndTypesNothing) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    f.keys.hidesSelection = true;
    InsertionAttemptRecord record;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), true, record,
                                                   f.stop.get_token()),
              Outcome::inconclusive);
    // The first press never shows, so the 511 ms wait for it runs out and the other three presses
    // are not posted.
    EXPECT_EQ(f.keys.posted, (Strings{"Left+Shift"}));
    EXPECT_EQ(record.ms, 511);
    // Unlike the batch, this mode neither records a step nor remembers the field as hiding its
    // selection. Only one character was selected at this point, so typing would not have replaced
    // the trigger.
    EXPECT_FALSE(record.step);
    EXPECT_FALSE(f.replacer.fieldHidingSelection());
}

TEST(KeyboardSelection, StepwiseWaitsForEachPressToShow) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    InsertionAttemptRecord record;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "", f.identity(), true, record,
                                                   f.stop.get_token()),
              Outcome::replaced);
    // With an empty replacement there is no text to type over the selection, so a single BackSpace
    // removes all four selected characters.
    EXPECT_EQ(f.keys.posted,
              (Strings{"Left+Shift", "Left+Shift", "Left+Shift", "Left+Shift", "BackSpace"}));
    EXPECT_EQ(f.text(), "hi ");
}

// Chromium names no end of a selection that falls, by its count, inside a character beyond the
// basic plane: only such a selection's caret shows. Shift+Left from the caret right after the
// trigger moves that caret alone, so the caret tells the selection.
struct UnplacedSelectionCase {
    std::string_view name;
    bool stepwise;
    // Decides from the real selection whether the field withholds its range and shows the caret
    // alone. It is consulted for the selection a press produces, so a row can hide one stage of
    // the selecting and show the others.
    std::function<bool(TextRange)> cannotPlace;
};

class UnplacedSelectionTest : public testing::TestWithParam<UnplacedSelectionCase> {};

TEST_P(UnplacedSelectionTest, TheCaretOfASelectionThatCannotBePlacedTellsIt) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    f.keys.cannotPlace = GetParam().cannotPlace;
    InsertionAttemptRecord record;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), GetParam().stepwise,
                                                   record, f.stop.get_token()),
              Outcome::replaced);
    EXPECT_FALSE(record.step);
    // The field gave no range, yet the record holds a full one: the caret at 3 together with the
    // trigger's end at 7 gives length 4. Without that deduction these rows could not end as
    // replaced.
    EXPECT_EQ(record.seen, "3,4");
    EXPECT_EQ(f.text(), "hi 😄");
}

// In "hi :smi" the whole trigger is selected when the location is 3, and two of its four
// characters when it is 5. The rows thus hide the last selection, one in the middle, or each of
// them; the midway case matters only stepwise, because the batch does not look between presses.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnplacedSelectionTest,
    testing::Values(
        UnplacedSelectionCase{"batchWholeTrigger", false,
                              [](TextRange selection) { return selection.location == 3; }},
        UnplacedSelectionCase{"stepwiseWholeTrigger", true,
                              [](TextRange selection) { return selection.location == 3; }},
        UnplacedSelectionCase{"stepwiseEveryPress", true, [](TextRange) { return true; }},
        UnplacedSelectionCase{"stepwiseMidway", true,
                              [](TextRange selection) { return selection.location == 5; }}),
    [](const auto &row) { return std::string(row.param.name); });

// Such a caret outside the trigger, or at its end with something selected, is no selection of ours.
TEST(KeyboardSelection, ASelectionThatCannotBePlacedWithItsCaretOffTheTriggerIsUnexpected) {
    // In "say hi :smi" the trigger runs from 7 to 11. Caret 5 lies before its start, and caret 11
    // is its end, where a selection made backwards from the caret cannot have its moving end.
    for (const std::int64_t caret : {5, 11}) {
        ReplacerFixture f;
        f.focusField("say hi :smi");
        // Runs after each posted key and overwrites whatever the press did, so the field withholds
        // its range and reports just the chosen caret.
        f.keys.afterPost = [&](int) {
            f.field->selection.reset();
            f.field->unplacedCaret = caret;
        };
        InsertionAttemptRecord record;
        EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, record,
                                                       f.stop.get_token()),
                  Outcome::unexpectedSelection)
            << caret;
        EXPECT_EQ(record.step, DiagnosticFieldCode::K5);
        // A caret that cannot belong to our selection is recorded with length 0, since no length
        // can be worked out from it.
        EXPECT_EQ(record.seen, std::to_string(caret) + ",0");
        EXPECT_EQ(f.text(), "say hi :smi");
    }
}

struct SelectionShapeCase {
    std::string_view name;
    // What the field claims to have selected after each key, whatever the presses really did.
    TextRange shownAfterPresses;
    Outcome outcome;
    std::optional<DiagnosticFieldCode> step;
    // The range the record must hold afterwards, written as location,length.
    std::optional<std::string> seen;
};

class KeyboardSelectionShapeTest : public testing::TestWithParam<SelectionShapeCase> {};

TEST_P(KeyboardSelectionShapeTest, JudgesTheSelectionTheFieldShows) {
    const auto &row = GetParam();
    ReplacerFixture f;
    f.focusField("say hi :smi");
    // Set again after every key, so the judgement rests on the row's range and not on the four
    // presses that the simulator carried out.
    f.keys.afterPost = [&](int) { f.field->selection = row.shownAfterPresses; };
    InsertionAttemptRecord record;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, record,
                                                   f.stop.get_token()),
              row.outcome);
    EXPECT_EQ(record.step, row.step);
    EXPECT_EQ(record.seen, row.seen);
    // None of the rows may type: a wrong selection would take the user's own text with it.
    EXPECT_EQ(f.text(), "say hi :smi");
}

// The wanted selection is 7,4, ending at the caret 11. The range 5,6 ends there but starts two
// units early, and 7,2 starts correctly but ends at 9, so both are unexpected with K5. The range
// 7,5 covers the trigger and runs to 12, one past the caret; it counts as inconclusive and has no
// step.
INSTANTIATE_TEST_SUITE_P(Rows, KeyboardSelectionShapeTest,
                         testing::Values(SelectionShapeCase{"reachesPastTheTriggerStart",
                                                            {5, 6},
                                                            Outcome::unexpectedSelection,
                                                            DiagnosticFieldCode::K5,
                                                            "5,6"},
                                         SelectionShapeCase{"doesNotEndAtTheCaret",
                                                            {7, 2},
                                                            Outcome::unexpectedSelection,
                                                            DiagnosticFieldCode::K5,
                                                            "7,2"},
                                         SelectionShapeCase{"fromTheTriggerPastTheCaret",
                                                            {7, 4 + 1},
                                                            Outcome::inconclusive,
                                                            std::nullopt,
                                                            "7,5"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(KeyboardSelection, TriggerEditedByTheUserIsK4AndNothingIsTyped) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    // The edit comes with the fourth press, after the last key of the batch. Only a fresh reading
    // of the text before typing can notice that ":smi" has become ":sma".
    f.keys.afterPost = [&](int posted) {
        if (posted == 4) {
            f.field->text = "hi :sma";
        }
    };
    InsertionAttemptRecord record;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, record,
                                                   f.stop.get_token()),
              Outcome::abandoned);
    EXPECT_EQ(record.step, DiagnosticFieldCode::K4);
    EXPECT_EQ(f.text(), "hi :sma");
}

TEST(KeyboardSelection, FocusMovingAwayDuringPressesIsK2AndDuringVerificationK3) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    // Focus changes halfway through the batch, so the check between presses has to catch it.
    // Otherwise the remaining presses would select text in the other field.
    f.keys.afterPost = [&](int posted) {
        if (posted == 2) {
            f.provider.focused = makeEditableField(8, "else", 4);
        }
    };
    InsertionAttemptRecord pressing;
    EXPECT_EQ(f.replacer.replaceBySelectingTrigger(":smi", "😄", f.identity(), false, pressing,
                                                   f.stop.get_token()),
              Outcome::abandoned);
    EXPECT_EQ(pressing.step, DiagnosticFieldCode::K2);
    // No waiting time is set, because the run ended before it began to verify the selection.
    EXPECT_FALSE(pressing.ms);

    ReplacerFixture g;
    g.focusField("hi :smi");
    // All four presses are out before the focused field can no longer be resolved, so this loss is
    // met while verifying and gets K3 instead of K2.
    g.keys.afterPost = [&](int posted) {
        if (posted == 4) {
            g.provider.unresolvable = true;
        }
    };
    InsertionAttemptRecord verifying;
    EXPECT_EQ(g.replacer.replaceBySelectingTrigger(":smi", "😄", g.identity(), false, verifying,
                                                   g.stop.get_token()),
              Outcome::abandoned);
    EXPECT_EQ(verifying.step, DiagnosticFieldCode::K3);
}

// --- The chain.

TEST(KeystrokeChain, InWebContentAnUnexpectedBatchSettlesAndRetriesStepwise) {
    ReplacerFixture f;
    f.focusField("say hi :smi");
    // With a web area as its ancestor, the field is handled as web content, and the trail begins
    // with keyboard selection, I3.
    auto web = FakeAccessibilityElement::make(99, "AXWebArea");
    web->addChild(f.field);
    f.keepAlive.push_back(web);
    // The first batch selects too far once; afterwards the field behaves.
    f.keys.afterPost = [&](int posted) {
        if (posted == 4) {
            f.field->selection = TextRange{5, 6};
        }
    };
    // The hook acts on the fourth post alone. The stepwise retry posts from the fifth on and so
    // sees the field's true selection, which requires the caret to have been put back after the
    // trigger first.
    EXPECT_EQ(f.replace(":smi", "😄"), Result::dispatched);
    // An entry with a selection record reads: route, outcome, step or "-", the range wanted, the
    // range seen, and the milliseconds waited. I3 is the batch and I7 its stepwise repeat.
    EXPECT_EQ(f.trail(), (Strings{"attempt I3 O4 K5 7,4 5,6 0", "attempt I7 O1 - 7,4 7,4 0"}));
    EXPECT_EQ(f.text(), "say hi 😄");
}

TEST(KeystrokeChain, OverlongTypingSelectionFallsBackToKeyboardSelection) {
    ReplacerFixture f;
    f.focusField("hi :smile", 7);
    // Without a writable selected text the chain cannot edit the field directly. It starts at I2
    // instead, which sets the selection through accessibility and then types over it.
    f.field->settable["AXSelectedText"] = false;
    f.field->afterEdit = [](FakeAccessibilityElement &field, std::string_view operation) {
        // The length check leaves plain caret placement alone. The chain can therefore still put
        // the caret back at 7 after the overlong selection, which the keyboard route needs as its
        // starting point.
        if (operation == "setSelectedTextRange" && field.selection->length > 0) {
            field.selection = TextRange{3, 6}; // the application selects the whole word
        }
    };
    EXPECT_EQ(f.replace(":smi", "😄"), Result::dispatched);
    // The selection 3,6 would have taken "le" as well, so I2 gives up before typing. I3 presses
    // Shift+Left from the caret and cannot reach the text after it.
    EXPECT_EQ(f.trail(), (Strings{"attempt I2 O3", "attempt I3 O1 - 3,4 3,4 0"}));
    EXPECT_EQ(f.text(), "hi 😄le");
}

TEST(KeystrokeChain, AfterTwoKeyboardSelectionPassesTheVerifiedBackspacesFinish) {
    ReplacerFixture f;
    f.focusField("say hi :smi");
    auto web = FakeAccessibilityElement::make(99, "AXWebArea");
    web->addChild(f.field);
    f.keepAlive.push_back(web);
    // The batch selects too far; afterwards Shift+Left does nothing visible in this field.
    int shiftLefts = 0;
    // Only Shift+Left is overridden, so the BackSpaces that come later act on the field normally.
    // Presses one to four are the batch; from the fifth on, the caret appears not to move.
    f.keys.afterPost = [&](int) {
        if (f.keys.posted.back() == "Left+Shift") {
            f.field->selection = ++shiftLefts <= 4 ? TextRange{5, 6} : TextRange{11, 0};
        }
    };
    EXPECT_EQ(f.replace(":smi", "😄"), Result::dispatched);
    // Both failed passes report O4, the first for a wrong selection with K5, the second for one
    // that did not show within 511 ms and so has no step. The trigger is whole after both, which
    // lets the BackSpaces of I4 finish.
    EXPECT_EQ(f.trail(), (Strings{"attempt I3 O4 K5 7,4 5,6 0", "attempt I7 O4 - 7,4 11,0 511",
                                  "attempt I4 O1"}));
    EXPECT_EQ(f.text(), "say hi 😄");
}

// A page that resolves the emoji's key too late types nothing over the selected trigger (or a
// character in its place): the selection route fails, the trigger is put back, and the BackSpaces
// delete it and type the emoji, which arrives this time. The user's keys wait for the whole
// insertion.
TEST(KeystrokeChain, TypingOverTheSelectionThatNeverShowsGoesOnWithTheBackspaces) {
    struct Row {
        const char *name;
        // What reaches the field the first time the emoji is typed; empty means that the key has
        // no effect.
        std::string firstArrival;
        Strings trail;
    };
    const Row rows[] = {
        {"nothing arrives", "", {"attempt I3 O2 K4 3,4 3,4 0", "attempt I4 O1"}},
        {"another character arrives", "\uf44d", {"attempt I3 O2 K4 3,4 7,0 0", "attempt I4 O1"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ReplacerFixture f;
        f.focusField("hi :smi rest", 7);
        auto web = FakeAccessibilityElement::make(99, "AXWebArea");
        web->addChild(f.field);
        f.keepAlive.push_back(web);
        int typed = 0;
        // The counter goes up for the emoji alone, because the comparison comes first. Other text,
        // such as a trigger typed back, arrives unchanged, and so does the second emoji.
        f.keys.arrives = [&](std::string_view text) {
            return text == "😄" && ++typed == 1 ? row.firstArrival : std::string(text);
        };
        EXPECT_EQ(f.replace(":smi", "😄"), Result::dispatched);
        EXPECT_EQ(f.trail(), row.trail);
        EXPECT_EQ(f.text(), "hi 😄 rest");
        // Three units for "hi " and two for the emoji put the caret at 5, before " rest".
        EXPECT_EQ(f.selection(), (TextRange{5, 0}));
        // Deleting ":smi" takes four presses. In the second row one more removes the wrong
        // character that had replaced the selected trigger.
        EXPECT_EQ(std::count(f.keys.posted.begin(), f.keys.posted.end(), "BackSpace"),
                  row.firstArrival.empty() ? 4 : 5);
        // Each hold of the user's keys must be matched by a release, or the user's typing would
        // stay blocked after the insertion.
        EXPECT_EQ(std::count(f.keys.holds.begin(), f.keys.holds.end(), true),
                  std::count(f.keys.holds.begin(), f.keys.holds.end(), false));
        EXPECT_FALSE(f.keys.holding);
    }
}

// A slow page: every key lands `lag` after it was posted, the first Shift+Left of each burst lands
// without its Shift, and the page reports selections of odd shape while keys are on their way. No
// BackSpace may be posted before the keys of the failed selections have landed: one landing after
// them deleted the user's text before the trigger. The chain inserts once the field has settled
// with the caret after the trigger, and stops with the text whole when it settles elsewhere.
struct LaggingPageRow {
    const char *name;
    // Time between posting a key and its effect in the field.
    int lagMs;
    Result result;
    const char *text;
    Strings trail;
};

class LaggingPageTest : public testing::TestWithParam<LaggingPageRow> {};

TEST_P(LaggingPageTest, NoKeyIsPostedWhileEarlierKeysMayStillLand) {
    const auto &row = GetParam();
    ReplacerFixture f;
    f.focusField(" hi :smi");
    auto web = FakeAccessibilityElement::make(99, "AXWebArea");
    web->addChild(f.field);
    f.keepAlive.push_back(web);
    f.keys.lagging(*f.field, f.clock, milliseconds{row.lagMs});
    // The batch posts presses 1 to 4, so press 1 opens the first burst and press 5 the stepwise
    // one.
    f.keys.unshiftedPresses = {1, 5};
    // The trigger in " hi :smi" is 4,4. After the batch the page claims 4,3, which stops one unit
    // short of the caret at 8, and after the next press 3,1, which lies wholly before the trigger.
    // Both are unexpected selections, so both passes fail with K5.
    f.keys.afterPost = [&](int posted) {
        if (posted == 4) {
            f.field->selection = TextRange{4, 3};
        } else if (posted == 5) {
            f.field->selection = TextRange{3, 1};
        }
    };
    EXPECT_EQ(f.replace(":smi", "😄"), row.result);
    // Goes well past either lag and lands what is still on its way before the text is read. A key
    // posted too early would otherwise do its damage after the check.
    f.clock.advance(milliseconds{2000});
    f.keys.landDueKeys();
    EXPECT_EQ(f.text(), row.text);
    EXPECT_EQ(f.trail(), row.trail);
}

// With 100 ms the late keys land while the chain waits for the field to settle, so it can go on to
// the stepwise pass and the BackSpaces. With 300 ms they move the caret after it was put back, so
// the chain stops with X5 and posts no BackSpace.
INSTANTIATE_TEST_SUITE_P(
    Rows, LaggingPageTest,
    testing::Values(LaggingPageRow{"keysLandWithinTheQuietPeriod",
                                   100,
                                   Result::dispatched,
                                   " hi 😄",
                                   {"attempt I3 O4 K5 4,4 4,3 0", "attempt I7 O4 K5 4,4 3,1 0",
                                    "attempt I4 O1"}},
                    LaggingPageRow{"keysLandAfterTheCaretWasPutBack",
                                   300,
                                   Result::aborted,
                                   " hi :smi",
                                   {"attempt I3 O4 K5 4,4 4,3 0", "stop X5"}}),
    [](const testing::TestParamInfo<LaggingPageRow> &info) { return info.param.name; });

TEST(KeystrokeChain, AFieldThatSwallowsShiftLeftLooksLikeAHiddenSelection) {
    // Without any visible selection after the batch, the field is taken to hide it: the emoji is
    // typed, read back after the trigger, which stayed, and taken back. Nothing of the user's text
    // is lost.
    ReplacerFixture f;
    f.focusField("hi :smi");
    auto web = FakeAccessibilityElement::make(99, "AXWebArea");
    web->addChild(f.field);
    f.keepAlive.push_back(web);
    // Undoes each Shift+Left, so nothing is ever selected. The emoji's own key is left alone,
    // which lets the caret move on to 9.
    f.keys.afterPost = [&](int) {
        if (f.keys.posted.back() == "Left+Shift") {
            f.field->selection = TextRange{7, 0};
        }
    };
    EXPECT_EQ(f.replace(":smi", "😄"), Result::aborted);
    // The caret read back at 9 is 7 plus the two units of the emoji: it was added after ":smi"
    // instead of replacing it. The 200 ms are the wait given to a field not yet known to hide its
    // selection.
    EXPECT_EQ(f.trail(), (Strings{"attempt I3 O2 K4 3,4 9,0 200"}));
    EXPECT_EQ(f.text(), "hi :smi");
    EXPECT_EQ(f.selection(), (TextRange{7, 0}));
}

TEST(KeystrokeChain, CaretThatCannotBeRestoredStopsWithX5) {
    ReplacerFixture f;
    f.focusField("hi :smile", 7);
    f.field->settable["AXSelectedText"] = false;
    int selections = 0;
    // Counts the selection requests. The first is the attempt to select the trigger, the second
    // the attempt to put the caret back, and the text changes during that second one.
    f.field->afterEdit = [&](FakeAccessibilityElement &field, std::string_view operation) {
        if (operation != "setSelectedTextRange") {
            return;
        }
        if (++selections == 1) {
            field.selection = TextRange{3, 6}; // the application selects the whole word
        } else {
            field.text = "hi :sma le"; // and the user changes the trigger meanwhile
        }
    };
    EXPECT_EQ(f.replace(":smi", "😄"), Result::aborted);
    // With ":sma" in the field there is no trigger left to go back to, so the chain stops instead
    // of trying the keyboard routes on changed text.
    EXPECT_EQ(f.trail(), (Strings{"attempt I2 O3", "stop X5"}));
    EXPECT_EQ(f.text(), "hi :sma le");
}

// --- BackSpaces and typing at the caret.

TEST(VerifiedBackspaces, ASwallowedPressStopsAndReportsHowFarTheDeletionGot) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    // The first press deletes "i" and the second does nothing, so the caret stays at 6.
    f.keys.swallowedPresses = {2};
    EXPECT_EQ(f.replacer.replaceByBackspaces(":smi", "😄", f.identity(), f.stop.get_token()),
              Result::aborted);
    // The event gives the presses posted, the trigger's range, the selection found at the end, and
    // whether the trigger is still whole. The swallowed press counts among the two, though only
    // one character went.
    EXPECT_EQ(f.trail(), (Strings{"deletionStop 2 3,4 6,0 changed"}));
    // Called directly, this route leaves the shortened trigger as it is. Typing the missing part
    // back happens when the route runs within replace().
    EXPECT_EQ(f.text(), "hi :sm");
    EXPECT_EQ(f.pacing.sleptInAll(), milliseconds{511});

    ReplacerFixture g;
    g.focusField("hi :smi");
    g.keys.swallowedPresses = {1};
    EXPECT_EQ(g.replacer.replaceByBackspaces(":smi", "😄", g.identity(), g.stop.get_token()),
              Result::aborted);
    // When the very first press is swallowed nothing was deleted, so the caret is still at 7 and
    // the trigger is reported as intact.
    EXPECT_EQ(g.trail(), (Strings{"deletionStop 1 3,4 7,0 intact"}));
}

// A keystroke route that took part of the trigger and then failed types that part back before it
// reports the failure: the field shows the trigger as typed, never a trigger cut short. Where a key
// of the user's stands at the caret, nothing is typed after it.
TEST(TriggerPutBack, ARouteThatTookPartOfTheTriggerTypesItBack) {
    struct Row {
        std::string_view name;
        std::function<void(ReplacerFixture &)> arrange;
        std::string text;
        Strings trailEnd;
    };
    // With neither the selection nor the selected text writable, the routes through accessibility
    // drop out and the trigger is deleted by BackSpaces, I4.
    const auto unwritable = [](ReplacerFixture &f) {
        f.field->settable["AXSelectedTextRange"] = false;
        f.field->settable["AXSelectedText"] = false;
    };
    const Row rows[] = {
        {"aBackSpaceTheFieldSwallows",
         [&](ReplacerFixture &f) {
             unwritable(f);
             // Press 1 takes "i" and press 2 nothing, so one character has to be typed back.
             f.keys.swallowedPresses = {2};
         },
         "hi :smi rest",
         {"attempt I4 O2", "triggerTypedBack 1 intact"}},
        {"aStopAfterTwoBackSpaces",
         [&](ReplacerFixture &f) {
             unwritable(f);
             f.keys.afterPost = [&f](int posted) {
                 // Two characters are gone when the stop comes. It ends the deletion but not the
                 // repair, so both are typed back.
                 if (posted == 2) {
                     f.stop.request_stop();
                 }
             };
         },
         "hi :smi rest",
         {"attempt I4 O2", "triggerTypedBack 2 intact"}},
        {"theCaretMovedIntoTheTrigger",
         [&](ReplacerFixture &f) {
             unwritable(f);
             f.keys.afterPost = [&f](int posted) {
                 // After two presses the text is "hi :s rest" with the caret at 5. Moved to 4 it
                 // stands between ":" and "s", where typing "mi" would scramble the trigger, so
                 // the text stays as it is.
                 if (posted == 2) {
                     f.field->selection = TextRange{4, 0};
                 }
             };
         },
         "hi :s rest",
         {"attempt I4 O2"}},
        {"theUsersKeyAtTheCaret",
         [&](ReplacerFixture &f) {
             unwritable(f);
             f.keys.ledger = &f.ledger;
             f.keys.afterPost = [&f](int posted) {
                 // The user types "x" after the first BackSpace took "i". The ledger notes the
                 // press as the user's, and "i" is not added behind the "x".
                 if (posted == 1) {
                     f.ledger.recordUserPress();
                     f.field->text = "hi :smx rest";
                     f.field->selection = TextRange{7, 0};
                 }
             };
         },
         "hi :smx rest",
         {"attempt I4 O2"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ReplacerFixture f;
        f.focusField("hi :smi rest", 7);
        row.arrange(f);
        EXPECT_EQ(f.replace(":smi", "😄"), Result::aborted);
        EXPECT_EQ(f.text(), row.text);
        const auto trail = f.trail();
        // Guards the subtraction below, which would step before the start of a shorter trail. Only
        // the end is compared, because the events before it differ from row to row.
        ASSERT_GE(trail.size(), row.trailEnd.size());
        EXPECT_EQ(Strings(trail.end() - static_cast<std::ptrdiff_t>(row.trailEnd.size()),
                          trail.end()),
                  row.trailEnd);
        EXPECT_EQ(std::count(f.keys.posted.begin(), f.keys.posted.end(), "text:😄"), 0);
    }
}

// No key of ours stays down after a run: what the synthesiser had to release is logged once.
TEST(KeystrokeChain, KeysOfOursLeftDownAreReleasedAfterTheRunAndLogged) {
    // The run with 0 shows that the check is made even when no key is down, and that it then logs
    // nothing.
    for (const int leftDown : {0, 2}) {
        ReplacerFixture f;
        f.focusField("hi :smi rest", 7);
        f.field->settable["AXSelectedText"] = false;
        f.keys.keysLeftDown = leftDown;
        EXPECT_EQ(f.replace(":smi", "😄"), Result::dispatched);
        EXPECT_EQ(f.keys.leftDownChecks, 1);
        const auto trail = f.trail();
        EXPECT_EQ(std::count(trail.begin(), trail.end(), "keysReleased 2"), leftDown > 0 ? 1 : 0);
    }
}

TEST(VerifiedBackspaces, AStopRightAfterAPostedPressCountsThatPress) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    // The stop arrives while the first press is being posted. That key can no longer be called
    // back, so the report must say 1 and show the caret at 6.
    f.keys.afterPost = [&](int posted) {
        if (posted == 1) {
            f.stop.request_stop();
        }
    };
    EXPECT_EQ(f.replacer.replaceByBackspaces(":smi", "😄", f.identity(), f.stop.get_token()),
              Result::aborted);
    EXPECT_EQ(f.trail(), (Strings{"deletionStop 1 3,4 6,0 changed"}));
}

TEST(VerifiedBackspaces, RemovalDeletesOnlyTheTriggerAndTypesNothing) {
    ReplacerFixture f;
    f.focusField("hi :smi there", 7);
    EXPECT_EQ(f.replacer.replaceByBackspaces(":smi", "", f.identity(), f.stop.get_token()),
              Result::dispatched);
    // Both spaces stay: the one before the trigger and the one after it.
    EXPECT_EQ(f.text(), "hi  there");
    EXPECT_EQ(f.keys.posted.size(), 4U);
}

TEST(VerifiedBackspaces, TriggersWithCharactersOfSeveralUnitsAreNeverDeletedByCount) {
    // The emoji takes two UTF-16 units, and "e" with its combining accent is two code points in
    // one character. How much a BackSpace removes there depends on the application, so a number of
    // presses cannot be relied on to take exactly the trigger.
    for (const std::string trigger : {":😄", ":e\u0301"}) {
        ReplacerFixture f;
        f.focusField("x " + trigger);
        EXPECT_EQ(f.replacer.replaceByBackspaces(trigger, "👍", f.identity(), f.stop.get_token()),
                  Result::aborted);
        EXPECT_EQ(f.replacer.replaceByUnverifiedBackspaces(trigger, "👍", f.identity(),
                                                           f.stop.get_token()),
                  Result::aborted);
        // Both routes refuse before the first press, so not even a part of the trigger is lost.
        EXPECT_TRUE(f.keys.posted.empty());
    }
}

TEST(TypingAtTheCaret, TypesAtAnEmptyCaretOfTheSameField) {
    ReplacerFixture f;
    f.focusField("hi 😄", 5);
    EXPECT_EQ(f.replacer.insert("👍", f.identity(), f.stop.get_token()), Result::dispatched);
    EXPECT_EQ(f.text(), "hi 😄👍");
    EXPECT_EQ(f.trail(), (Strings{"attempt I6 O1"}));
}

TEST(TypingAtTheCaret, GivesUpOnAPersistingSelectionAnEmptyTextOrAnotherField) {
    ReplacerFixture f;
    f.focusField("hi 😄", 5);
    // Typing now would overwrite the selected "hi". The route waits 31 ms for the selection to go
    // away and then gives up.
    f.field->selection = TextRange{0, 2};
    EXPECT_EQ(f.replacer.insert("👍", f.identity(), f.stop.get_token()), Result::aborted);
    EXPECT_EQ(f.pacing.sleptInAll(), milliseconds{31});

    ReplacerFixture g;
    g.focusField("hi 😄", 5);
    const auto original = g.field;
    EXPECT_EQ(g.replacer.insert("", g.identity(), g.stop.get_token()), Result::aborted);
    EXPECT_EQ(g.replacer.insert("👍", std::nullopt, g.stop.get_token()), Result::aborted);
    g.provider.focused = makeEditableField(9, "else", 4);
    EXPECT_EQ(g.replacer.insert("👍", g.identity(), g.stop.get_token()), Result::aborted);
    // An empty text and a missing identity both stop with X2, before the field matters. A
    // different focused field stops with X6, the same code as the persisting selection above.
    EXPECT_EQ(g.trail(), (Strings{"stop X2", "stop X2", "stop X6"}));
    EXPECT_EQ(f.trail(), (Strings{"stop X6"}));
    EXPECT_EQ(*original->text, "hi 😄");
}

TEST(TypingOverTheSelection, RemovalOverTheSelectedTriggerPressesBackSpaceOnce) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    // The caret stands at 7 with nothing selected, so the typer has to select 3,4 itself before it
    // presses the key. One BackSpace then removes the whole range.
    EXPECT_EQ(f.typer.typeReplacingSelection(":smi", "", f.identity(), {3, 4}, f.stop.get_token()),
              SelectedTextTypingResult::typed);
    EXPECT_EQ(f.keys.posted, (Strings{"BackSpace"}));
    EXPECT_EQ(f.text(), "hi ");
}

TEST(TypingOverTheSelection, FocusMovingAwayWhileWaitingRefusesAndLeavesTheOtherFieldAlone) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    f.field->afterEdit = [&](FakeAccessibilityElement &, std::string_view) {};
    // The request is answered with success while the field applies nothing. The typer therefore
    // cannot go by the answer and keeps waiting for the selection to show.
    f.field->editAnswers["setSelectedTextRange"] = kAXErrorSuccess;
    f.field->ignoresEdits = true; // the selection does not show at once
    auto other = makeEditableField(8, "else", 4);
    // Focus moves just before the second sleep, so it is the check after that sleep, and not the
    // one at the start, that must notice the other field.
    f.pacing.beforeSleep = [&](int number) {
        if (number == 2) {
            f.provider.focused = other;
        }
    };
    EXPECT_EQ(f.typer.typeReplacingSelection(":smi", "😄", f.identity(), {3, 4}, f.stop.get_token()),
              SelectedTextTypingResult::refused);
    EXPECT_TRUE(f.keys.posted.empty());
    EXPECT_EQ(*other->text, "else");
}

// --- Counted BackSpaces.

struct CountedCase {
    std::string_view name;
    int count;
    std::string_view text;
    int continueUntil; // answers yes this many times
    bool result;
    Strings posted;
    // How many times the callback must have been asked by the end.
    int asked;
};

class CountedBackspacesTest : public testing::TestWithParam<CountedCase> {};

TEST_P(CountedBackspacesTest, PressesAndAsksAsExpected) {
    const auto &row = GetParam();
    // The simulator is given no field to act on. These rows are about which keys are posted and in
    // what order, not about their effect.
    FakeKeystrokeSimulator keys{[] { return FakeElementRef{}; }};
    ManualClock clock;
    int asked = 0;
    // Counts each question and answers no from the one after continueUntil.
    const auto shouldContinue = [&] { return ++asked <= row.continueUntil; };
    EXPECT_EQ(
        postCountedBackspaces(keys, clock, row.count, row.text, shouldContinue, std::stop_token{}),
        row.result);
    EXPECT_EQ(keys.posted, row.posted);
    EXPECT_EQ(asked, row.asked);
}

// A complete run asks count + 2 times: twice for 0 and four times for 2, even when there is no
// text to type. In "stopsAfterTwo" the fourth answer is no, and by then two BackSpaces are out. A
// negative count is refused before the first question.
INSTANTIATE_TEST_SUITE_P(
    Rows, CountedBackspacesTest,
    testing::Values(CountedCase{"noneThenText", 0, "x", 99, true, {"text:x"}, 2},
                    CountedCase{"nothingAtAll", 0, "", 99, true, {}, 2},
                    CountedCase{"negativeCount", -1, "x", 99, false, {}, 0},
                    CountedCase{"stopsAfterTwo", 4, "x", 3, false, {"BackSpace", "BackSpace"}, 4},
                    CountedCase{
                        "allThenText", 2, "😄", 99, true, {"BackSpace", "BackSpace", "text:😄"}, 4}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

// A stop at any wait of the verified BackSpaces ends the run there: nothing is typed, the event
// says how far the deletion got, and only trigger characters are gone.
// The part of the trigger the presses took is typed back, as the stop does not end that.
TEST(Cancellation, AStopAtEachWaitOfTheVerifiedBackspacesTypesNoEmojiAndPutsTheTriggerBack) {
    // There is one wait after each of the four presses, so the loop covers them all. At 4 the
    // whole trigger is already deleted and just the emoji is missing.
    for (int stopAt = 1; stopAt <= 4; ++stopAt) {
        ReplacerFixture f;
        f.focusField("hi :smi");
        f.field->settable["AXSelectedTextRange"] = false;
        f.field->settable["AXSelectedText"] = false;
        f.pacing.stopAtSleep = stopAt;
        EXPECT_EQ(f.replace(":smi", "😄"), Result::aborted) << stopAt;
        const auto trail = f.trail();
        // The entries are read by index below, so a shorter trail has to end the test here.
        ASSERT_EQ(trail.size(), 3U) << stopAt;
        // The number of presses equals the wait at which the stop came. The rest of the entry is
        // left out of the comparison, as the caret it reports differs with each stop.
        EXPECT_TRUE(trail[0].starts_with("deletionStop " + std::to_string(stopAt) + " 3,4"))
            << trail[0];
        EXPECT_EQ(trail[1], "attempt I4 O2");
        // As many characters come back as were deleted, although the stop is still in force.
        EXPECT_EQ(trail[2], "triggerTypedBack " + std::to_string(stopAt) + " intact");
        EXPECT_EQ(f.text(), "hi :smi") << stopAt;
        EXPECT_EQ(f.selection(), (TextRange{7, 0})) << stopAt;
        EXPECT_EQ(std::count(f.keys.posted.begin(), f.keys.posted.end(), "text:😄"), 0);
    }
}

// An application that applies the write on a later turn: the trigger goes only once the emoji
// shows after it. A stop while waiting for that leaves both, and never writes twice.
TEST(Cancellation, AStopWhileADeferredWriteIsAwaitedKeepsTheTriggerAndTheEmoji) {
    for (int stopAt = 1; stopAt <= 6; ++stopAt) {
        ReplacerFixture f;
        f.focusField("hi :smi");
        // The write shows after 100 ms, so each of these stops falls while the run is still
        // waiting for it.
        f.field->editDelay = milliseconds{100};
        f.pacing.stopAtSleep = stopAt;
        EXPECT_EQ(f.replace(":smi", "😄"), Result::aborted) << stopAt;
        EXPECT_EQ(f.trail(), (Strings{"stop X1", "attempt I1 O4"}));
        // Moves past the 100 ms and lets the pending write land. The emoji must then stand there
        // exactly once, which it would not if the stopped run had written again.
        f.clock.advance(milliseconds{200});
        f.field->settleEdits();
        EXPECT_EQ(f.text(), "hi :smi😄") << stopAt;
    }
    // The same delay without a stop completes. The result may come back before the delete shows,
    // so the clock is moved on before the text is read.
    ReplacerFixture f;
    f.focusField("hi :smi");
    f.field->editDelay = milliseconds{100};
    EXPECT_EQ(f.replace(":smi", "😄"), Result::dispatched) << "the delete shows 100 ms later";
    f.clock.advance(milliseconds{200});
    f.field->settleEdits();
    EXPECT_EQ(f.text(), "hi 😄");
}

} // namespace
} // namespace tavlo
