/*
 * Checks the text shown for each tutorial stage. Helpers play a fresh OnboardingTutorial up to a
 * given point, each building on the one before, and the instruction is then made from that model
 * and a trigger string. The visible text carries markup, while the field hint and the spoken text
 * are plain. Further tests cover triggers that are markup characters themselves and the label of
 * the mission card.
 */
#include "onboarding/onboarding_tutorial_instruction.h"

#include <functional>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using I = EmojiPickerInteraction;

// `bringTo` gets a fresh tutorial and leaves it at the moment whose wording is checked.
struct InstructionCase {
    std::string_view name;
    std::function<void(OnboardingTutorial &)> bringTo;
    std::string visible;
    std::string fieldHint;
};

// Plays one mission and moves on. Since advance() does nothing unless the mission is done, a wrong
// list leaves the tutorial on the same stage and the expected texts no longer match.
void finish(OnboardingTutorial &tutorial, std::initializer_list<I> interactions, bool insert) {
    for (const auto interaction : interactions) {
        tutorial.record(interaction);
    }
    if (insert) {
        tutorial.recordInsertion();
    }
    tutorial.advance();
}

// The first two missions are done by opening and searching alone, so neither records an insertion.
void toChoose(OnboardingTutorial &t) {
    finish(t, {I::opened}, false);
    finish(t, {I::searched}, false);
}
// Choosing takes both a moved selection and an insertion.
void toBrowse(OnboardingTutorial &t) {
    toChoose(t);
    finish(t, {I::movedSelection}, true);
}
// The insertion has to follow the expansion; an earlier one would not count for browsing.
void toKeepOpen(OnboardingTutorial &t) {
    toBrowse(t);
    finish(t, {I::expanded}, true);
}

class OnboardingTutorialInstructionRows : public testing::TestWithParam<InstructionCase> {};

// The trigger is an argument, so the texts must show `;` where they name it: as code in the summon
// text, bold in the browse text and bare in the hints.
TEST_P(OnboardingTutorialInstructionRows, SaysWhatToDoNextWithTheStoredTrigger) {
    OnboardingTutorial tutorial;
    GetParam().bringTo(tutorial);
    const auto instruction = onboardingTutorialInstruction(tutorial, ";");
    EXPECT_EQ(instruction.visible, GetParam().visible);
    EXPECT_EQ(instruction.fieldHint, GetParam().fieldHint);
}

// Two stages change their wording midway. Choosing switches once the selection has moved, and
// keeping open has texts for zero, one and two kept-open insertions.
INSTANTIATE_TEST_SUITE_P(
    Rows, OnboardingTutorialInstructionRows,
    testing::Values(
        InstructionCase{"summon", [](auto &) {}, "Type `;` to show Tavlo", "Type ; to show Tavlo"},
        InstructionCase{"chooseBeforeMove", toChoose, "Use **\u2190  \u2192** to move around",
                        "Use the left and right arrow keys to choose an emoji"},
        InstructionCase{"chooseAfterMove",
                        [](auto &t) {
                            toChoose(t);
                            t.record(I::movedSelection);
                        },
                        "Press **Return** to insert it. Try \U0001F60E.",
                        "Press Return to insert the selected emoji"},
        InstructionCase{"browse", toBrowse, "Type **;** and press **\u2193** to browse all emojis",
                        "Type ;, then press the down arrow to browse all emojis"},
        InstructionCase{
            "keepOpenFirst", toKeepOpen,
            "Try holding \u21E7 while inserting an emoji to keep Tavlo open and insert it "
            "repeatedly",
            "Type ;, then press Shift and Return to insert an emoji and keep Tavlo open"},
        InstructionCase{"keepOpenOnce",
                        [](auto &t) {
                            toKeepOpen(t);
                            t.record(I::keptOpen);
                        },
                        "Keep going! Add a few more.", "Insert one more emoji while holding Shift"},
        InstructionCase{"keepOpenDone",
                        [](auto &t) {
                            toKeepOpen(t);
                            // The second one finishes the mission without advancing, so the text
                            // is still that of the keep-open stage and not the closing one.
                            t.record(I::keptOpen);
                            t.record(I::keptOpen);
                        },
                        "Nice! You did it.", "Mission complete"},
        InstructionCase{"complete",
                        [](auto &t) {
                            toKeepOpen(t);
                            // Kept-open insertions are counted by themselves, so no separate
                            // insertion is recorded.
                            finish(t, {I::keptOpen, I::keptOpen}, false);
                        },
                        "You\u2019re all set!", "Tutorial complete"}),
    [](const auto &row) { return std::string(row.param.name); });

// `trigger` is the raw character; `summon` and `browse` are the visible texts with it escaped.
struct MarkupTriggerCase {
    std::string_view name;
    std::string trigger;
    std::string summon;
    std::string browse;
};

class MarkupTriggerRows : public testing::TestWithParam<MarkupTriggerCase> {};

// Only the visible text is escaped. The spoken text takes the trigger as it is, or a backslash
// would be read out.
TEST_P(MarkupTriggerRows, ATriggerThatIsAMarkupCharacterIsEscaped) {
    OnboardingTutorial tutorial;
    const auto &row = GetParam();
    const auto summon = onboardingTutorialInstruction(tutorial, row.trigger);
    EXPECT_EQ(summon.visible, row.summon);
    EXPECT_EQ(summon.spoken, "Type " + row.trigger + " to show Tavlo");
    // Works on the same model because nothing has been recorded yet, and the helper needs to start
    // from the first mission.
    toBrowse(tutorial);
    EXPECT_EQ(onboardingTutorialInstruction(tutorial, row.trigger).visible, row.browse);
}

// A backslash goes in front of each markup character, so the one-character trigger `\` shows up as
// two, written as four in the literal. The emoji has no meaning in markup and passes through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rows, MarkupTriggerRows,
    testing::Values(MarkupTriggerCase{"backquote", "`", "Type `\\`` to show Tavlo",
                                      "Type **\\`** and press **\u2193** to browse all emojis"},
                    MarkupTriggerCase{"asterisk", "*", "Type `\\*` to show Tavlo",
                                      "Type **\\*** and press **\u2193** to browse all emojis"},
                    MarkupTriggerCase{"backslash", "\\", "Type `\\\\` to show Tavlo",
                                      "Type **\\\\** and press **\u2193** to browse all emojis"},
                    MarkupTriggerCase{"emoji", "\U0001F680", "Type `\U0001F680` to show Tavlo",
                                      "Type **\U0001F680** and press **\u2193** to browse all "
                                      "emojis"}),
    [](const auto &row) { return std::string(row.param.name); });

// Opening the picker finishes the mission but does not advance, so the instruction stays the same
// and only the prefix changes.
TEST(OnboardingTutorialInstruction, CardLabelNamesTheMissionOrItsCompletion) {
    OnboardingTutorial tutorial;
    EXPECT_EQ(onboardingMissionCardLabel(tutorial, onboardingTutorialInstruction(tutorial, ":")),
              "Mission 1 of 5: Type : to show Tavlo");
    tutorial.record(I::opened);
    EXPECT_EQ(onboardingMissionCardLabel(tutorial, onboardingTutorialInstruction(tutorial, ":")),
              "Completed: Type : to show Tavlo");
}

} // namespace
} // namespace tavlo
