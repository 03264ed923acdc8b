/*
 * Checks the rules by which OnboardingTutorial finishes its missions and moves between stages.
 * Inputs are written as lists and fed in by apply(), while reach() plays the earlier missions to
 * bring a fresh model to the stage under test. A parameterized suite covers which inputs finish
 * which mission. The remaining tests cover advancing, resetting, change notifications and the
 * mapping of stages to numbers and analytics tasks.
 */
#include "onboarding/onboarding_tutorial.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using Stage = OnboardingTutorial::Stage;
using Status = OnboardingTutorial::MissionStatus;
using I = EmojiPickerInteraction;

// An input to the model: a picker interaction, or an insertion when absent.
struct Input {
    std::optional<I> interaction;
};
constexpr Input kInsertion{std::nullopt};
// Lets a list mix interactions with kInsertion.
Input in(I interaction) { return Input{interaction}; }

// Never advances, so the whole list counts towards the stage the model is in when it is called.
void apply(OnboardingTutorial &tutorial, const std::vector<Input> &inputs) {
    for (const auto &input : inputs) {
        if (input.interaction) {
            tutorial.record(*input.interaction);
        } else {
            tutorial.recordInsertion();
        }
    }
}

// Brings a fresh model to `stage` with its mission todo, the way a real run gets there.
void reach(OnboardingTutorial &tutorial, Stage stage) {
    // Indexed by the numeric value of the stage, so the entries must stay in the order of the
    // enumerators.
    const std::vector<std::vector<Input>> missions{
        {in(I::opened)},
        {in(I::opened), in(I::searched)},
        {in(I::movedSelection), kInsertion},
        {in(I::expanded), kInsertion},
        {in(I::keptOpen), in(I::keptOpen)},
    };
    for (int index = 0; index < static_cast<int>(stage); ++index) {
        apply(tutorial, missions[static_cast<std::size_t>(index)]);
        tutorial.advance();
    }
}

// `inputs` are applied after the stage has been reached, and `expected` is the mission's status
// before any advance.
struct MissionCase {
    std::string_view name;
    Stage stage;
    std::vector<Input> inputs;
    Status expected;
};

class OnboardingTutorialRules : public testing::TestWithParam<MissionCase> {};

TEST_P(OnboardingTutorialRules, DecidesTheMissionFromTheInputsOfItsStage) {
    OnboardingTutorial tutorial;
    reach(tutorial, GetParam().stage);
    // These two checks guard the setup, so a mistake in reach() ends the row instead of being
    // taken for a broken mission rule.
    ASSERT_EQ(tutorial.stage().value(), GetParam().stage);
    ASSERT_EQ(tutorial.missionStatus().value(), Status::todo);
    apply(tutorial, GetParam().inputs);
    EXPECT_EQ(tutorial.missionStatus().value(), GetParam().expected);
}

// Order matters in one mission only. Choosing accepts the move and the insertion either way round,
// but browsing ignores an insertion made before the expansion. Keeping open needs two kept-open
// insertions, and plain ones do not add to them.
INSTANTIATE_TEST_SUITE_P(
    Rows, OnboardingTutorialRules,
    testing::Values(
        MissionCase{"summonOpened", Stage::summon, {in(I::opened)}, Status::done},
        MissionCase{"summonIgnoresExpanded", Stage::summon, {in(I::expanded)}, Status::todo},
        MissionCase{"summonIgnoresInsertion", Stage::summon, {kInsertion}, Status::todo},
        MissionCase{"searchNeedsSearched", Stage::search, {in(I::opened)}, Status::todo},
        MissionCase{
            "searchSearched", Stage::search, {in(I::opened), in(I::searched)}, Status::done},
        MissionCase{"searchIgnoresInsertion", Stage::search, {kInsertion}, Status::todo},
        MissionCase{"chooseInsertionAlone", Stage::choose, {kInsertion}, Status::todo},
        MissionCase{"chooseMoveAlone", Stage::choose, {in(I::movedSelection)}, Status::todo},
        MissionCase{"chooseMoveThenInsert",
                    Stage::choose,
                    {in(I::movedSelection), kInsertion},
                    Status::done},
        MissionCase{"chooseInsertThenMove",
                    Stage::choose,
                    {kInsertion, in(I::movedSelection)},
                    Status::done},
        MissionCase{
            "browseInsertBeforeExpand", Stage::browse, {kInsertion, in(I::expanded)}, Status::todo},
        MissionCase{
            "browseExpandThenInsert", Stage::browse, {in(I::expanded), kInsertion}, Status::done},
        MissionCase{
            "browseIgnoresMove", Stage::browse, {in(I::movedSelection), kInsertion}, Status::todo},
        MissionCase{"keepOpenOnce", Stage::keepOpen, {in(I::keptOpen)}, Status::todo},
        MissionCase{
            "keepOpenTwice", Stage::keepOpen, {in(I::keptOpen), in(I::keptOpen)}, Status::done},
        MissionCase{
            "keepOpenPlainInsertions", Stage::keepOpen, {kInsertion, kInsertion}, Status::todo}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(OnboardingTutorial, SearchTypedDuringSummonDoesNotCountForTheSearchMission) {
    OnboardingTutorial tutorial;
    apply(tutorial, {in(I::opened), in(I::opened), in(I::searched)});
    EXPECT_FALSE(tutorial.didSearchPicker().value());
    tutorial.advance();
    EXPECT_EQ(tutorial.presentation(),
              (OnboardingTutorial::Presentation{Stage::search, Status::todo}));
}

// The first call is ignored because nothing has been done yet; the same call works once the picker
// was opened.
TEST(OnboardingTutorial, AdvanceMovesOnlyFromADoneMission) {
    OnboardingTutorial tutorial;
    tutorial.advance();
    EXPECT_EQ(tutorial.presentation(),
              (OnboardingTutorial::Presentation{Stage::summon, Status::todo}));
    tutorial.record(I::opened);
    tutorial.advance();
    EXPECT_EQ(tutorial.presentation(),
              (OnboardingTutorial::Presentation{Stage::search, Status::todo}));
}

TEST(OnboardingTutorial, AdvancingFromKeepOpenCompletesAtOnceAndStaysThere) {
    OnboardingTutorial tutorial;
    reach(tutorial, Stage::keepOpen);
    // One more than the mission needs: the counter goes on to 3 instead of stopping at 2.
    apply(tutorial, {in(I::keptOpen), in(I::keptOpen), in(I::keptOpen)});
    EXPECT_EQ(tutorial.keptOpenInsertions().value(), 3);
    tutorial.advance();
    EXPECT_EQ(tutorial.presentation(),
              (OnboardingTutorial::Presentation{Stage::complete, Status::done}));
    // Complete is the last stage, so a further advance has nowhere to go.
    tutorial.advance();
    EXPECT_EQ(tutorial.stage().value(), Stage::complete);
}

// Observers hear about changes only, so resetting a model that is already in its initial state
// must stay silent.
TEST(OnboardingTutorial, ResetOnAFreshModelNotifiesNothingAndClearsEverythingLater) {
    OnboardingTutorial tutorial;
    int notifications = 0;
    const auto stage = tutorial.stage().observe([&](auto) { ++notifications; });
    const auto status = tutorial.missionStatus().observe([&](auto) { ++notifications; });
    const auto kept = tutorial.keptOpenInsertions().observe([&](auto) { ++notifications; });
    tutorial.reset();
    EXPECT_EQ(notifications, 0);

    // Leaves traces of the earlier missions as well, such as the moved selection and the expanded
    // picker, so the second reset has flags to clear besides the stage and the counter.
    reach(tutorial, Stage::keepOpen);
    tutorial.record(I::keptOpen);
    EXPECT_TRUE(tutorial.hasProgress());
    tutorial.reset();
    EXPECT_EQ(tutorial.presentation(),
              (OnboardingTutorial::Presentation{Stage::summon, Status::todo}));
    EXPECT_EQ(tutorial.keptOpenInsertions().value(), 0);
    EXPECT_FALSE(tutorial.didNavigatePicker().value());
    EXPECT_FALSE(tutorial.didExpandPicker().value());
    EXPECT_FALSE(tutorial.hasProgress());
}

// Complete is not a mission of its own: it keeps the number 5 of the last one and has no analytics
// task.
TEST(OnboardingTutorial, MissionNumbersAndAnalyticsTasks) {
    EXPECT_EQ(missionNumber(Stage::summon), 1);
    EXPECT_EQ(missionNumber(Stage::keepOpen), 5);
    EXPECT_EQ(missionNumber(Stage::complete), 5);
    EXPECT_EQ(analyticsTask(Stage::browse), AnalyticsTutorialTask::browse);
    EXPECT_EQ(analyticsTask(Stage::complete), std::nullopt);
}

} // namespace
} // namespace tavlo
