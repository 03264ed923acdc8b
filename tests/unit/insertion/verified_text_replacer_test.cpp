#include "insertion/verified_text_replacer.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "unit/insertion/replacer_fixture.h"

namespace tavlo {
namespace {

using Result = DirectReplacementResult;
using Strings = std::vector<std::string>;

// How the field behaves, what the replacer is asked, and what the field and the log show
// afterwards.
struct MethodCase {
    std::string_view name;
    std::string text;
    std::string_view trigger;
    std::string_view replacement;
    std::function<void(ReplacerFixture &)> script;
    TriggerTextEvidence evidence;
    Result result;
    Strings trail;
    std::string textAfter;
    TextRange selectionAfter;
};

void putInWebArea(ReplacerFixture &f) {
    auto web = FakeAccessibilityElement::make(99, "AXWebArea");
    web->addChild(f.field);
    f.keepAlive.push_back(web);
}

// Keys typed while the emoji goes in: the field takes `typed` at `offset` (UTF-16 units) right
// after the first insert, with the caret after it, as a letter the application handled meanwhile
// would.
void typeRightAfterTheInsert(ReplacerFixture &f, std::size_t offset, std::u16string typed) {
    auto done = std::make_shared<bool>(false);
    f.field->afterEdit = [done, offset, typed](FakeAccessibilityElement &field,
                                               std::string_view operation) {
        if (operation != "insertText" || *done) {
            return;
        }
        *done = true;
        auto units = toUtf16(*field.text);
        units.insert(offset, typed);
        field.text = fromUtf16(units);
        field.selection = TextRange{static_cast<std::int64_t>(offset + typed.size()), 0};
    };
}

class MethodChoiceTest : public testing::TestWithParam<MethodCase> {};

TEST_P(MethodChoiceTest, ChoosesTheMethodTheFieldAllowsAndEndsWithTheFieldAsExpected) {
    const auto &row = GetParam();
    ReplacerFixture f;
    f.focusField(row.text);
    if (row.script) {
        row.script(f);
    }
    EXPECT_EQ(f.replace(row.trigger, row.replacement, row.evidence), row.result);
    EXPECT_EQ(f.trail(), row.trail);
    EXPECT_EQ(f.text(), row.textAfter);
    EXPECT_EQ(f.selection(), row.selectionAfter);
}

const auto kAx = TriggerTextEvidence::accessibility;
const auto kKeys = TriggerTextEvidence::capturedKeystrokes;

INSTANTIATE_TEST_SUITE_P(
    Rows, MethodChoiceTest,
    testing::Values(
        MethodCase{"directWrite",
                   "hi :smi",
                   ":smi",
                   "😄",
                   {},
                   kAx,
                   Result::replaced,
                   {"attempt I1 O1"},
                   "hi 😄",
                   {5, 0}},
        MethodCase{"directWriteRemoval",
                   "hi :smi",
                   ":smi",
                   "",
                   {},
                   kAx,
                   Result::replaced,
                   {"attempt I1 O1"},
                   "hi ",
                   {3, 0}},
        MethodCase{"astralCharacterBeforeTheQuery",
                   "a😄b :smi",
                   ":smi",
                   "👍",
                   {},
                   kAx,
                   Result::replaced,
                   {"attempt I1 O1"},
                   "a😄b 👍",
                   {7, 0}},
        MethodCase{"astralCharacterInTheQuery",
                   "x :😄",
                   ":😄",
                   "👍",
                   {},
                   kAx,
                   Result::replaced,
                   {"attempt I1 O1"},
                   "x 👍",
                   {4, 0}},
        MethodCase{"caretToTheEndAfterEveryEdit",
                   "hi :smi and more",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->selection = TextRange{7, 0};
                       f.field->afterEdit = [](FakeAccessibilityElement &field,
                                               std::string_view operation) {
                           if (operation != "setSelectedTextRange") {
                               field.selection = TextRange{
                                   static_cast<std::int64_t>(utf16Length(*field.text)), 0};
                           }
                       };
                   },
                   kAx,
                   Result::replaced,
                   {"attempt I1 O1"},
                   "hi 😄 and more",
                   {5, 0}},
        MethodCase{"writeAppliedOnALaterTurn",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) { f.field->editDelay = std::chrono::milliseconds{3}; },
                   kAx,
                   Result::replaced,
                   {"attempt I1 O1"},
                   "hi 😄",
                   {5, 0}},
        MethodCase{"applicationMovesTheCaretAfterTheWrite",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->afterEdit = [](FakeAccessibilityElement &field,
                                               std::string_view operation) {
                           if (operation == "deleteText" || *field.selection == TextRange{5, 0}) {
                               field.selection = TextRange{0, 0};
                           }
                       };
                   },
                   kAx,
                   Result::dispatched,
                   {"attempt I1 O1"},
                   "hi 😄",
                   {0, 0}},
        MethodCase{"insertRefused",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) { f.field->editAnswers["insertText"] = kAXErrorFailure; },
                   kAx,
                   Result::aborted,
                   {"attempt I1 O2"},
                   "hi :smi",
                   {7, 0}},
        // The emoji went in after the trigger, whose deletion the field refuses: BackSpaces take
        // the trigger, never leaving both.
        MethodCase{"deleteRefusedTakesTheTriggerByKeys",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) { f.field->editAnswers["deleteText"] = kAXErrorFailure; },
                   kAx,
                   Result::dispatched,
                   {"attempt I1 O4", "attempt I4 O1"},
                   "hi 😄",
                   {5, 0}},
        // A toolkit whose caret stays in front of text inserted at it (GTK): a key the application
        // takes right after the insert lands between the trigger and the emoji. The emoji is taken
        // out and put in place of the trigger, in front of the key, the caret after the key.
        MethodCase{"keyLandsBetweenTheTriggerAndTheEmoji",
                   "hi :smi rest",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->selection = TextRange{7, 0};
                       typeRightAfterTheInsert(f, 7, u"x");
                   },
                   kAx,
                   Result::replaced,
                   {"attempt I1 O1"},
                   "hi 😄x rest",
                   {6, 0}},
        // The same with keys of another keyboard, and the field refusing deletes: the emoji cannot
        // be taken out nor the trigger moved, and the field holds the emoji: never "aborted".
        MethodCase{"keysBetweenAndDeletesRefused",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->editAnswers["deleteText"] = kAXErrorFailure;
                       typeRightAfterTheInsert(f, 7, u"xy");
                   },
                   kAx,
                   Result::dispatched,
                   {"attempt I1 O4"},
                   "hi :smixy😄",
                   {9, 0}},
        // The direct write never selects the trigger, so a field that refuses a selection or
        // selects wrongly still takes it.
        MethodCase{"selectRefused",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->editAnswers["setSelectedTextRange"] = kAXErrorFailure;
                   },
                   kAx,
                   Result::replaced,
                   {"attempt I1 O1"},
                   "hi 😄",
                   {5, 0}},
        MethodCase{"fieldSelectsMoreThanAsked",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->afterEdit = [](FakeAccessibilityElement &field,
                                               std::string_view operation) {
                           if (operation == "setSelectedTextRange" && field.selection->length > 0) {
                               field.selection = TextRange{0, 7};
                           }
                       };
                   },
                   kAx,
                   Result::replaced,
                   {"attempt I1 O1"},
                   "hi 😄",
                   {5, 0}},
        MethodCase{"selectedTextNotWritable",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) { f.field->settable["AXSelectedText"] = false; },
                   kAx,
                   Result::dispatched,
                   {"attempt I2 O1"},
                   "hi 😄",
                   {5, 0}},
        MethodCase{"documentHiddenUntilAsked",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) { f.provider.hidesDocument = true; },
                   kAx,
                   Result::dispatched,
                   {"attempt I2 O1"},
                   "hi 😄",
                   {5, 0}},
        MethodCase{"webArea",
                   "hi :smi",
                   ":smi",
                   "😄",
                   putInWebArea,
                   kAx,
                   Result::dispatched,
                   {"attempt I3 O1 - 3,4 3,4 0"},
                   "hi 😄",
                   {5, 0}},
        // Chromium names no end of a selection that falls, by its count, inside a character
        // beyond the basic plane: the trigger selected after an emoji shows only its caret.
        MethodCase{"webAreaSelectionThatCannotBePlaced",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       putInWebArea(f);
                       f.keys.cannotPlace = [](TextRange selection) {
                           return selection.location == 3;
                       };
                   },
                   kAx,
                   Result::dispatched,
                   {"attempt I3 O1 - 3,4 3,4 0"},
                   "hi 😄",
                   {5, 0}},
        // An application that answers every write with success and applies none: keys follow.
        MethodCase{"directWriteThatNeverShows",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) { f.field->ignoresTextEdits = true; },
                   kAx,
                   Result::dispatched,
                   {"attempt I1 O4", "attempt I2 O1"},
                   "hi 😄",
                   {5, 0}},
        // The same, ignoring even the selection it is given: keys select the trigger.
        MethodCase{"everyWriteIgnored",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) { f.field->ignoresEdits = true; },
                   kAx,
                   Result::dispatched,
                   {"attempt I1 O4", "attempt I2 O4", "attempt I3 O1 - 3,4 3,4 0"},
                   "hi 😄",
                   {5, 0}},
        // A busy application answers the selection it is given too late to count, and it has not
        // applied it yet: keys select the trigger.
        MethodCase{"selectionAnsweredTooLate",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->ignoresTextEdits = true;
                       f.field->editAnswers["setSelectedTextRange"] = kAXErrorCannotComplete;
                   },
                   kAx,
                   Result::dispatched,
                   {"attempt I1 O4", "attempt I2 O4", "attempt I3 O1 - 3,4 3,4 0"},
                   "hi 😄",
                   {5, 0}},
        // The emoji a route typed shows late: the read-back waits for it, and nothing else runs.
        MethodCase{"typedEmojiShowsLate",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->settable["AXSelectedText"] = false;
                       f.keys.lagging(*f.field, f.clock, std::chrono::milliseconds{300});
                   },
                   kAx,
                   Result::dispatched,
                   {"attempt I2 O1"},
                   "hi 😄",
                   {5, 0}},
        MethodCase{"neitherRangeNorTextSettable",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->settable["AXSelectedTextRange"] = false;
                       f.field->settable["AXSelectedText"] = false;
                   },
                   kAx,
                   Result::dispatched,
                   {"attempt I4 O1"},
                   "hi 😄",
                   {5, 0}},
        MethodCase{"markerCaret",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->selection.reset();
                       f.field->markerRange = TextMarkerIndices{7, 7};
                       f.keys.refusesKeys = true;
                   },
                   kAx,
                   Result::aborted,
                   {"deletionStop 0 3,4 7,0 intact", "attempt I4 O2"},
                   "hi :smi",
                   {-1, -1}},
        MethodCase{"triggerGone",
                   "hi :smx",
                   ":smi",
                   "😄",
                   {},
                   kAx,
                   Result::aborted,
                   {"stop X3"},
                   "hi :smx",
                   {7, 0}},
        MethodCase{"caretMovedAwayFromTheTrigger",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       f.field->selection = TextRange{2, 0};
                   },
                   kAx,
                   Result::aborted,
                   {"stop X3"},
                   "hi :smi",
                   {2, 0}},
        MethodCase{"keystrokeEvidenceOutsideWebContent",
                   "hi :smx",
                   ":smi",
                   "😄",
                   {},
                   kKeys,
                   Result::aborted,
                   {"attempt I5 O2"},
                   "hi :smx",
                   {7, 0}},
        MethodCase{"keystrokeEvidenceInWebContent",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       putInWebArea(f);
                       f.field->failingReads.insert("AXStringForRange");
                   },
                   kKeys,
                   Result::dispatched,
                   {"attempt I5 O1"},
                   "hi 😄",
                   {5, 0}},
        MethodCase{"keystrokeEvidenceTypedOver",
                   "hi :smi",
                   ":smi",
                   "😄",
                   [](ReplacerFixture &f) {
                       putInWebArea(f);
                       f.field->failingReads.insert("AXStringForRange");
                       // The user types while the presses go out: the caret moves right.
                       f.keys.afterPost = [&f](int posted) {
                           if (posted == 2) {
                               f.field->text = *f.field->text + "!!!";
                               f.field->selection = TextRange{8, 0};
                           }
                       };
                   },
                   kKeys,
                   Result::aborted,
                   {"attempt I5 O2"},
                   "hi :s!!!",
                   {8, 0}}),
    [](const auto &row) { return std::string(row.param.name); });

// The user's keys wait once for the whole insertion, from its first reading of the field until what
// it wrote or typed reads back, and every key of ours goes out while they wait: none of theirs
// lands between two methods of the chain. A write through the field holds them too: a Return held
// down on the picker keeps the whole keyboard grabbed until a run of the insertion holds the keys,
// and a toolkit reports the field's focus gone meanwhile.
struct HoldCase {
    std::string_view name;
    std::function<void(ReplacerFixture &)> script;
};

class UserKeyHoldTest : public testing::TestWithParam<HoldCase> {};

TEST_P(UserKeyHoldTest, HoldsTheUserKeysOnceForTheWholeInsertion) {
    const auto &row = GetParam();
    ReplacerFixture f;
    f.focusField("say hi :smi");
    row.script(f);
    bool everyKeyHeld = true;
    const auto script = f.keys.afterPost;
    f.keys.afterPost = [&](int posted) {
        everyKeyHeld = everyKeyHeld && f.keys.holding;
        if (script) {
            script(posted);
        }
    };
    EXPECT_NE(f.replace(":smi", "😄"), Result::aborted);
    EXPECT_EQ(f.text(), "say hi 😄");
    // How often the keys began to wait: holds nest.
    int outermostHolds = 0;
    int depth = 0;
    for (const bool hold : f.keys.holds) {
        if (hold && depth++ == 0) {
            ++outermostHolds;
        } else if (!hold) {
            depth = std::max(0, depth - 1);
        }
    }
    EXPECT_EQ(outermostHolds, 1);
    EXPECT_TRUE(everyKeyHeld);
    EXPECT_FALSE(f.keys.holding);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UserKeyHoldTest,
    testing::Values(
        HoldCase{"directWrite", [](ReplacerFixture &) {}},
        HoldCase{"directWriteThatNeverShows",
                 [](ReplacerFixture &f) { f.field->ignoresTextEdits = true; }},
        HoldCase{"typingOverTheSelection",
                 [](ReplacerFixture &f) { f.field->settable["AXSelectedText"] = false; }},
        HoldCase{"webArea", putInWebArea},
        // Three methods in turn, the caret put back between them.
        HoldCase{
            "webAreaAfterTwoSelectionPasses",
            [](ReplacerFixture &f) {
                putInWebArea(f);
                f.keys.afterPost = [&f, shiftLefts = 0](int) mutable {
                    if (f.keys.posted.back() == "Left+Shift") {
                        f.field->selection = ++shiftLefts <= 4 ? TextRange{5, 6} : TextRange{11, 0};
                    }
                };
            }},
        HoldCase{"backspaces",
                 [](ReplacerFixture &f) {
                     f.field->settable["AXSelectedTextRange"] = false;
                     f.field->settable["AXSelectedText"] = false;
                 }}),
    [](const auto &row) { return std::string(row.param.name); });

// A page its application hides: no field to read, the trigger known only from the keys. BackSpaces
// and the emoji go out while that application stays in front with its page hidden, into its windows
// only; without the keys as evidence, or without such a page, nothing is typed.
struct HiddenPageCase {
    std::string_view name;
    TriggerTextEvidence evidence;
    std::optional<std::int32_t> hiddenPage;
    std::function<void(ReplacerFixture &)> arrange;
    Result result;
    Strings trail;
    Strings posted;
};

class VerifiedTextReplacerHiddenPageTest : public testing::TestWithParam<HiddenPageCase> {};

TEST_P(VerifiedTextReplacerHiddenPageTest, CountedBackspacesOnlyWhileThePageStaysInFront) {
    const auto &row = GetParam();
    ReplacerFixture f;
    f.provider.hiddenPage = row.hiddenPage;
    if (row.arrange) {
        row.arrange(f);
    }
    EXPECT_EQ(f.replacer.replace(":smi", "😄", std::nullopt, row.evidence, f.stop.get_token()),
              row.result);
    EXPECT_EQ(f.trail(), row.trail);
    EXPECT_EQ(f.keys.posted, row.posted);
}

const Strings kFourBackspaces{"BackSpace", "BackSpace", "BackSpace", "BackSpace"};

INSTANTIATE_TEST_SUITE_P(
    Rows, VerifiedTextReplacerHiddenPageTest,
    testing::Values(
        HiddenPageCase{"typesOverTheKeys",
                       kKeys,
                       4242,
                       {},
                       Result::dispatched,
                       {"attempt I5 O1"},
                       [] {
                           auto keys = kFourBackspaces;
                           keys.push_back("text:😄");
                           return keys;
                       }()},
        HiddenPageCase{
            "pageLeavesTheFrontBeforeTheKeys",
            kKeys,
            4242,
            [](ReplacerFixture &f) { f.keys.onHold = [&f] { f.provider.hiddenPage = 77; }; },
            Result::aborted,
            {"attempt I5 O2"},
            {}},
        // A key of the user's beyond the hold, typed once the run began: the trigger stays whole.
        HiddenPageCase{"userKeyStopsThePresses",
                       kKeys,
                       4242,
                       [](ReplacerFixture &f) {
                           f.keys.ledger = &f.ledger;
                           f.keys.onHold = [&f] { f.ledger.recordUserPress(); };
                       },
                       Result::aborted,
                       {"attempt I5 O2"},
                       {}},
        HiddenPageCase{"anotherWindowHasTheKeyboard",
                       kKeys,
                       4242,
                       [](ReplacerFixture &f) { f.keys.focusedProcess = 77; },
                       Result::aborted,
                       {"attempt I5 O2", "stop X4"},
                       {}},
        // Another window of the same process (a popup, a second browser window) gets no key, and
        // what the keys did is never reported as dispatched.
        HiddenPageCase{"secondWindowOfTheSameProcessHasTheKeyboard",
                       kKeys,
                       4242,
                       [](ReplacerFixture &f) {
                           f.keys.focusedWindow = ReplacerFixture::kOtherWindow;
                       },
                       Result::aborted,
                       {"attempt I5 O2", "stop X4"},
                       {}},
        // The run's keys go in one step: a second window taking the keyboard as the run begins
        // gets none of them and the trigger stays whole; one taking it right after gets none
        // either, and the emoji stands in the page.
        HiddenPageCase{"secondWindowTakesTheKeyboardAsTheRunBegins",
                       kKeys,
                       4242,
                       [](ReplacerFixture &f) {
                           f.keys.onHold = [&f] {
                               f.keys.focusedWindow = ReplacerFixture::kOtherWindow;
                           };
                       },
                       Result::aborted,
                       {"attempt I5 O2", "stop X4"},
                       {}},
        HiddenPageCase{"secondWindowTakesTheKeyboardRightAfterTheKeys",
                       kKeys,
                       4242,
                       [](ReplacerFixture &f) {
                           f.keys.afterPost = [&f](int) {
                               f.keys.focusedWindow = ReplacerFixture::kOtherWindow;
                           };
                       },
                       Result::dispatched,
                       {"attempt I5 O1"},
                       [] {
                           auto keys = kFourBackspaces;
                           keys.push_back("text:😄");
                           return keys;
                       }()},
        HiddenPageCase{"keyboardOnNoWindow",
                       kKeys,
                       4242,
                       [](ReplacerFixture &f) { f.keys.focusedWindow = 0; },
                       Result::aborted,
                       {"attempt I5 O2", "stop X4"},
                       {}},
        HiddenPageCase{"noWindowWasNamedForTheKeys",
                       kKeys,
                       4242,
                       [](ReplacerFixture &f) { f.keysOnly.set(std::nullopt); },
                       Result::aborted,
                       {"attempt I5 O2", "stop X4"},
                       {}},
        HiddenPageCase{"noHiddenPage", kKeys, std::nullopt, {}, Result::aborted, {"stop X2"}, {}},
        HiddenPageCase{"readFromTheField", kAx, 4242, {}, Result::aborted, {"stop X2"}, {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(VerifiedTextReplacer, StopsWithoutTouchingTheFieldForAnEmptyTriggerOrNoField) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    EXPECT_EQ(f.replacer.replace("", "😄", f.identity(), kAx, f.stop.get_token()), Result::aborted);
    EXPECT_EQ(f.replacer.replace(":smi", "😄", std::nullopt, kAx, f.stop.get_token()),
              Result::aborted);
    f.stop.request_stop();
    EXPECT_EQ(f.replace(":smi", "😄"), Result::aborted);
    EXPECT_EQ(f.trail(), (Strings{"stop X1", "stop X2", "stop X1"}));
    EXPECT_TRUE(f.field->edits.empty());
}

TEST(VerifiedTextReplacer, AnotherFieldFocusedBeforeTheWriteStopsWithX4) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    const auto original = f.field;
    f.pacing.afterMain = [&f](int trip) {
        if (trip == 1) {
            f.provider.focused = makeEditableField(8, "other", 5);
        }
    };
    EXPECT_EQ(f.replace(":smi", "😄"), Result::aborted);
    EXPECT_EQ(f.trail(), (Strings{"stop X4"}));
    EXPECT_EQ(*original->text, "hi :smi");
}

// An application that takes the write but never shows it: the trigger is not deleted blindly, and
// keys go on only once the whole step schedule has shown nothing of the write.
TEST(VerifiedTextReplacer, AWriteThatNeverShowsGoesOnWithKeysAfterTheWholeStepSchedule) {
    ReplacerFixture f;
    f.focusField("hi :smi");
    f.field->ignoresTextEdits = true;
    std::optional<std::chrono::milliseconds> sleptBeforeKeys;
    f.keys.afterPost = [&](int) {
        if (!sleptBeforeKeys) {
            sleptBeforeKeys = f.pacing.sleptInAll();
        }
    };
    EXPECT_EQ(f.replace(":smi", "😄"), Result::dispatched);
    EXPECT_EQ(sleptBeforeKeys, std::chrono::milliseconds{511});
    EXPECT_EQ(f.trail(), (Strings{"attempt I1 O4", "attempt I2 O1"}));
    EXPECT_EQ(f.text(), "hi 😄");
}

TEST(VerifiedTextReplacer,
     DeselectTriggerMovesTheCaretAfterTheTriggerOnlyWhileItIsSelectedAndIntact) {
    ReplacerFixture f;
    f.focusField("hi :smi", 3);
    f.field->selection = TextRange{3, 4};
    f.replacer.deselectTrigger(":smi", {3, 4}, f.identity(), f.stop.get_token());
    EXPECT_EQ(f.selection(), (TextRange{7, 0}));

    f.field->selection = TextRange{3, 4};
    f.field->text = "hi :smx";
    f.replacer.deselectTrigger(":smi", {3, 4}, f.identity(), f.stop.get_token());
    EXPECT_EQ(f.selection(), (TextRange{3, 4}));
}

TEST(VerifiedTextReplacer, TriggerContextNeedsAnEmptyCaretRightAfterTheWholeTrigger) {
    ReplacerFixture f;
    f.focusField(":smile", 3); // caret below the trigger's length of 6
    EXPECT_FALSE(f.replacer.lookUpTriggerContext(":smile", f.identity(), f.stop.get_token()));
    f.field->selection = TextRange{6, 0};
    const auto context =
        f.replacer.lookUpTriggerContext(":smile", f.identity(), f.stop.get_token());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->triggerRange, (TextRange{0, 6}));
    f.field->selection = TextRange{5, 1};
    EXPECT_FALSE(f.replacer.lookUpTriggerContext(":smile", f.identity(), f.stop.get_token()));
}

// A field that shows the typed keys late: "hi :thumbs" until the last keys "up" arrive after
// `arrival` (never: they do not arrive). A user's key stops the wait at `stopAtSleep`. A trigger
// known only from the keys (a Return typed with it, before the field showed it) is waited for too,
// except in web content, where the unverified BackSpaces run at once.
struct LateTextCase {
    std::string_view name;
    TriggerTextEvidence evidence;
    bool inWebContent;
    std::optional<std::chrono::milliseconds> arrival;
    int stopAtSleep;
    Result result;
    Strings trail;
    std::string textAfter;
    std::chrono::milliseconds waited; // for an aborted replacement without a user's key
};

class LateTextTest : public testing::TestWithParam<LateTextCase> {};

TEST_P(LateTextTest, LooksForTheTriggerAgainForAShortWhileOnly) {
    const auto &row = GetParam();
    ReplacerFixture f;
    f.focusField("hi :thumbs");
    if (row.inWebContent) {
        putInWebArea(f);
    }
    const auto start = f.clock.uptime();
    f.pacing.stopAtSleep = row.stopAtSleep;
    bool arrived = false;
    f.pacing.beforeSleep = [&](int) {
        const auto wakesAt = f.clock.uptime() - start + f.pacing.sleeps.back();
        if (row.arrival && !arrived && wakesAt >= *row.arrival) {
            arrived = true;
            f.field->text = "hi :thumbsup";
            f.field->selection = TextRange{12, 0};
        }
    };
    EXPECT_EQ(f.replace(":thumbsup", "👍", row.evidence), row.result);
    EXPECT_EQ(f.trail(), row.trail);
    EXPECT_EQ(f.text(), row.textAfter);
    if (row.result == Result::aborted && !row.stopAtSleep) {
        EXPECT_EQ(f.clock.uptime() - start, row.waited);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LateTextTest,
                         testing::Values(LateTextCase{"arrivesAfterTheFirstLook",
                                                      kAx,
                                                      false,
                                                      std::chrono::milliseconds{10},
                                                      0,
                                                      Result::replaced,
                                                      {"attempt I1 O1"},
                                                      "hi 👍",
                                                      {}},
                                         LateTextCase{"arrivesLate",
                                                      kAx,
                                                      false,
                                                      std::chrono::milliseconds{250},
                                                      0,
                                                      Result::replaced,
                                                      {"attempt I1 O1"},
                                                      "hi 👍",
                                                      {}},
                                         LateTextCase{"arrivesTooLate",
                                                      kAx,
                                                      false,
                                                      std::chrono::milliseconds{400},
                                                      0,
                                                      Result::aborted,
                                                      {"stop X3"},
                                                      "hi :thumbs",
                                                      std::chrono::milliseconds{300}},
                                         LateTextCase{"neverArrives",
                                                      kAx,
                                                      false,
                                                      std::nullopt,
                                                      0,
                                                      Result::aborted,
                                                      {"stop X3"},
                                                      "hi :thumbs",
                                                      std::chrono::milliseconds{300}},
                                         LateTextCase{"userKeyDuringTheWait",
                                                      kAx,
                                                      false,
                                                      std::chrono::milliseconds{250},
                                                      2,
                                                      Result::aborted,
                                                      {"stop X1"},
                                                      "hi :thumbs",
                                                      {}},
                                         LateTextCase{"keysAloneArriveLate",
                                                      kKeys,
                                                      false,
                                                      std::chrono::milliseconds{30},
                                                      0,
                                                      Result::replaced,
                                                      {"attempt I1 O1"},
                                                      "hi 👍",
                                                      {}},
                                         LateTextCase{"keysAloneNeverArrive",
                                                      kKeys,
                                                      false,
                                                      std::nullopt,
                                                      0,
                                                      Result::aborted,
                                                      {"attempt I5 O2"},
                                                      "hi :thumbs",
                                                      std::chrono::milliseconds{300}},
                                         LateTextCase{"keysAloneInWebContent",
                                                      kKeys,
                                                      true,
                                                      std::chrono::milliseconds{30},
                                                      0,
                                                      Result::aborted,
                                                      {"attempt I5 O2"},
                                                      "hi :thumbs",
                                                      std::chrono::milliseconds{0}}),
                         [](const auto &row) { return std::string(row.param.name); });

// A busy application answers the first reads too late: the field is not read at all. A trigger
// known from the keys alone is waited for there too, as in any field outside web content, and
// replaced once the field shows it.
TEST(VerifiedTextReplacer, KeysAloneAreWaitedForWhileTheFieldCannotBeReadYet) {
    ReplacerFixture f;
    f.focusField("hi :thumbsup");
    const auto field = f.field;
    f.provider.focused = nullptr;
    f.pacing.beforeSleep = [&](int sleep) {
        if (sleep == 2) {
            f.provider.focused = field;
        }
    };
    EXPECT_EQ(f.replace(":thumbsup", "👍", kKeys), Result::replaced);
    EXPECT_EQ(f.trail(), (Strings{"attempt I1 O1"}));
    EXPECT_EQ(f.text(), "hi 👍");
}

// Other text where the trigger should stand proves nothing: the wait ends with the field untouched.
TEST(VerifiedTextReplacer, LateTextNeverDeletesTextThatIsNotTheTrigger) {
    ReplacerFixture f;
    f.focusField("hi :thumbs");
    f.pacing.beforeSleep = [&](int sleep) {
        if (sleep == 3) {
            f.field->text = "hi :thumbsXX";
            f.field->selection = TextRange{12, 0};
        }
    };
    EXPECT_EQ(f.replace(":thumbsup", "👍"), Result::aborted);
    EXPECT_EQ(f.trail(), (Strings{"stop X3"}));
    EXPECT_EQ(f.text(), "hi :thumbsXX");
    EXPECT_TRUE(f.field->edits.empty());
}

TEST(VerifiedTextReplacer, ComparesUnderCanonicalEquivalence) {
    ReplacerFixture f;
    f.focusField("x :\u212B"); // ANGSTROM SIGN, canonically the same as U+00C5
    EXPECT_EQ(f.replace(":\u00C5", "☕"), Result::replaced);
    EXPECT_EQ(f.text(), "x ☕");
}

} // namespace
} // namespace tavlo
