/*
 * Drives an OnboardingState through its steps over an in-memory defaults store and checks where it
 * lands, what it stores and which callbacks it fires. The states come from a StateWorld, which
 * keeps the defaults and the callback counters, so a second state made from the same world starts
 * from what the first one stored, like a relaunch. Parameterized suites cover the late application
 * lookup, resuming, losing trust and the choice of footer button. The plain tests walk the flow
 * with advance, goBack and goToStep, and the last ones check the footer and analytics mappings of
 * single steps.
 */
#include "onboarding/onboarding_state.h"

#include <string_view>

#include <gtest/gtest.h>

#include "foundation/user_defaults.h"

namespace tavlo {
namespace {

using Step = OnboardingState::Step;
using Button = OnboardingFooterButton;

// Mostly its presence matters: one recommended application is enough to put the exclusions step
// into the flow. The lookup test also compares it with what the state hands back.
const DisabledApplication kCode{"code", "Visual Studio Code",
                                "/usr/share/applications/code.desktop"};

// Owns what a state reads and writes. The callbacks capture `this` and the state writes into
// `defaults`, so a world has to be declared before its states and stay in place while they are
// used.
struct StateWorld {
    InMemoryUserDefaults defaults;
    int exclusionsApplied = 0;
    int privacyDefaultsApplied = 0;
    int completions = 0;
    // Answer to the state's question whether empty favorites need confirming. The callback reads
    // it at call time, so a test may change it after make().
    bool confirmEmptyFavorites = false;

    // False for `withApplications` passes an empty list, which means a lookup that finished and
    // found nothing. That is not the same as the absent list of the other overload, which leaves
    // the lookup running.
    OnboardingState make(bool trusted, bool withApplications = true) {
        return make(trusted,
                    withApplications ? std::vector{kCode} : std::vector<DisabledApplication>{});
    }
    // Absent applications: still being looked up.
    OnboardingState make(bool trusted,
                         std::optional<std::vector<DisabledApplication>> applications) {
        // The callbacks are matched by position: apply exclusions, apply privacy defaults, ask
        // about empty favorites, report completion. Two neighbours have the same signature shape,
        // so swapping entries could compile and count the wrong event.
        return OnboardingState(
            defaults, trusted, std::move(applications),
            {[this](const std::vector<DisabledApplication> &) { ++exclusionsApplied; },
             [this] { ++privacyDefaultsApplied; }, [this] { return confirmEmptyFavorites; },
             [this] { ++completions; }});
    }
};

// Starting is not progress: the state shows welcome, but the step key stays unset until a step
// change writes it.
TEST(OnboardingState, FirstLaunchStartsAtWelcomeWithNothingStored) {
    StateWorld world;
    const auto state = world.make(false);
    EXPECT_EQ(state.step().value(), Step::welcome);
    EXPECT_EQ(state.completedVersion().value(), 0);
    EXPECT_FALSE(state.hasStoredProgress());
    EXPECT_FALSE(world.defaults.value(OnboardingState::kStepKey).has_value());
}

// Pins the order the other tests rely on, with the exclusions step between access and privacy.
// Without recommended applications that one step drops out, so 10 steps become 9.
TEST(OnboardingState, FlowHasTheExclusionsStepOnlyWithRecommendedApplications) {
    StateWorld world;
    EXPECT_EQ(world.make(true, true).flow(),
              (std::vector{Step::welcome, Step::introduction, Step::triggerCharacter,
                           Step::skinTone, Step::favorites, Step::access, Step::appExclusions,
                           Step::privacy, Step::tutorial, Step::success}));
    EXPECT_EQ(world.make(true, false).flow().size(), 9U);
}

// One launch whose lookup is still running: what was stored before it, what the lookup finds, and
// the state expected on both sides of the answer.
struct LookupCase {
    // Becomes the suffix of the test name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    std::string_view name;
    std::optional<std::string_view> stored;
    std::vector<DisabledApplication> found;
    Step before;        // while the lookup runs
    Step after;         // once its answer arrived
    bool hasExclusions; // in the flow planned from the answer
    // How often the defaults were applied by the end of the row, not a flag.
    int privacyDefaultsApplied;
};

class OnboardingStateLookup : public testing::TestWithParam<LookupCase> {};

// The installed applications are looked up while the window is already up: until they arrive the
// exclusions step is planned but cannot be left forward, and a run left there resumes there; the
// answer plans the flow again.
TEST_P(OnboardingStateLookup, PlansTheExclusionsStepWhenTheApplicationsArrive) {
    StateWorld world;
    if (GetParam().stored) {
        world.defaults.set(OnboardingState::kStepKey, std::string(*GetParam().stored));
    }
    // Trusted, so that a stored step after access is not replaced by the access step and the rows
    // depend on the lookup alone.
    auto state = world.make(true, std::nullopt);
    EXPECT_TRUE(state.isLookingUpRecommendedApplications().value());
    // Holds for the rows that find nothing too, because the step stays planned until the answer is
    // in.
    EXPECT_EQ(state.flow().size(), 10U);
    EXPECT_EQ(state.step().value(), GetParam().before);
    // Entered by the rows resumed at the exclusions step. Advancing there must change neither the
    // step nor the counter.
    if (state.step().value() == Step::appExclusions) {
        EXPECT_FALSE(state.canAdvance());
        state.advance();
        EXPECT_EQ(state.step().value(), Step::appExclusions);
        EXPECT_EQ(world.exclusionsApplied, 0); // nothing known yet, nothing applied
    }

    int changes = 0;
    // Registering the observer does not call it, so the count of 1 below comes from the answer
    // alone.
    const auto observed =
        state.isLookingUpRecommendedApplications().observe([&](bool) { ++changes; });
    state.setRecommendedApplications(GetParam().found);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(state.isLookingUpRecommendedApplications().value());
    EXPECT_EQ(state.recommendedApplications(), GetParam().found);
    EXPECT_EQ(state.step().value(), GetParam().after);
    // An answer that does not move the step writes nothing, so a first run still has no stored
    // step. Rows that had one keep it or get the new one: resumedAtExclusionsFindsNone goes from
    // "appExclusions" to "privacy".
    EXPECT_EQ(world.defaults.string(OnboardingState::kStepKey),
              GetParam().after == GetParam().before && !GetParam().stored
                  ? std::nullopt
                  : std::optional<std::string>(rawValue(GetParam().after)));
    EXPECT_EQ(state.flow().size(), GetParam().hasExclusions ? 10U : 9U);
    // Being moved on to privacy counts as advancing into it, so that row applies the defaults
    // once. The others never arrive at privacy and stay at 0.
    EXPECT_EQ(world.privacyDefaultsApplied, GetParam().privacyDefaultsApplied);
    EXPECT_TRUE(state.canAdvance());
}

// "tryIt" is the stored name of Step::tutorial. The last row therefore starts after the exclusions
// step, and the flow shrinking from 10 to 9 steps leaves it where it is.
INSTANTIATE_TEST_SUITE_P(
    Rows, OnboardingStateLookup,
    testing::Values(
        LookupCase{
            "firstRunFindsSome", std::nullopt, {kCode}, Step::welcome, Step::welcome, true, 0},
        LookupCase{"firstRunFindsNone", std::nullopt, {}, Step::welcome, Step::welcome, false, 0},
        LookupCase{"resumedAtExclusionsFindsSome",
                   "appExclusions",
                   {kCode},
                   Step::appExclusions,
                   Step::appExclusions,
                   true,
                   0},
        // Nothing to exclude any more: on to the next step, as Continue would have gone.
        LookupCase{"resumedAtExclusionsFindsNone",
                   "appExclusions",
                   {},
                   Step::appExclusions,
                   Step::privacy,
                   false,
                   1},
        LookupCase{"resumedLaterFindsNone", "tryIt", {}, Step::tutorial, Step::tutorial, false, 0}),
    [](const auto &row) { return std::string(row.param.name); });

// Both states share one world. The first finds nothing and goes straight from access to privacy;
// the second finds one application and passes through the exclusions step. The final count of 1
// thus also shows that the first applied nothing.
TEST(OnboardingState, AfterTheLookupTheExclusionsStepIsLeftForwardWithWhatWasFound) {
    StateWorld world;
    auto state = world.make(true, std::nullopt);
    state.goToStep(Step::access);
    state.setRecommendedApplications({});
    state.advance();
    EXPECT_EQ(state.step().value(), Step::privacy);

    auto found = world.make(true, std::nullopt);
    // Needed because the first state left "privacy" in the shared defaults, which is where this
    // one would resume.
    found.goToStep(Step::appExclusions);
    found.setRecommendedApplications({kCode});
    found.advance();
    EXPECT_EQ(found.step().value(), Step::privacy);
    EXPECT_EQ(world.exclusionsApplied, 1);
}

// A launch with the lookup already answered: the stored name, the trust and the applications
// together decide the first step.
struct ResumeCase {
    std::string_view name;
    std::optional<std::string_view> stored;
    bool trusted;
    bool withApplications;
    Step expected;
};

class OnboardingStateResume : public testing::TestWithParam<ResumeCase> {};

// Resuming only reads. Even when the step falls back, the stored name stays as it was: "Welcome"
// is still stored while the state shows Step::welcome.
TEST_P(OnboardingStateResume, ResumesByTheStoredStepFlowAndTrust) {
    StateWorld world;
    if (GetParam().stored) {
        world.defaults.set(OnboardingState::kStepKey, std::string(*GetParam().stored));
    }
    const auto state = world.make(GetParam().trusted, GetParam().withApplications);
    EXPECT_EQ(state.step().value(), GetParam().expected);
    EXPECT_EQ(world.defaults.string(OnboardingState::kStepKey),
              GetParam().stored ? std::optional<std::string>(*GetParam().stored) : std::nullopt);
}

// Names are matched exactly, so "Welcome" and "tutorial" count as unknown and start over. So does
// a stored exclusions step that is no longer in the flow. Without trust, steps after access fall
// back to access while earlier ones such as skinTone are kept. Success is never resumed: it
// becomes the tutorial, or access when untrusted.
INSTANTIATE_TEST_SUITE_P(
    Rows, OnboardingStateResume,
    testing::Values(ResumeCase{"nothingStored", std::nullopt, false, true, Step::welcome},
                    ResumeCase{"tryItTrusted", "tryIt", true, true, Step::tutorial},
                    ResumeCase{"tryItUntrusted", "tryIt", false, true, Step::access},
                    ResumeCase{"tutorialIsNoStoredName", "tutorial", true, true, Step::welcome},
                    ResumeCase{"successTrusted", "success", true, true, Step::tutorial},
                    ResumeCase{"successUntrusted", "success", false, true, Step::access},
                    ResumeCase{"exclusionsGone", "appExclusions", true, false, Step::welcome},
                    ResumeCase{"garbage", "Welcome", false, true, Step::welcome},
                    ResumeCase{"beforeAccessUntrusted", "skinTone", false, true, Step::skinTone},
                    ResumeCase{"accessUntrusted", "access", false, true, Step::access}),
    [](const auto &row) { return std::string(row.param.name); });

// Going back from the first step does nothing. Having returned to welcome still counts as stored
// progress, unlike a first launch, because the step was written on the way.
TEST(OnboardingState, AdvanceAndBackWalkTheFlowAndStoreEachStep) {
    StateWorld world;
    auto state = world.make(true);
    state.advance();
    EXPECT_EQ(state.step().value(), Step::introduction);
    EXPECT_EQ(world.defaults.string(OnboardingState::kStepKey), "introduction");
    state.goBack();
    EXPECT_EQ(state.step().value(), Step::welcome);
    state.goBack();
    EXPECT_EQ(state.step().value(), Step::welcome);
    EXPECT_TRUE(state.hasStoredProgress());
}

TEST(OnboardingState, AccessStepWaitsForTrust) {
    StateWorld world;
    auto state = world.make(false);
    state.goToStep(Step::access);
    EXPECT_FALSE(state.canAdvance());
    state.advance();
    EXPECT_EQ(state.step().value(), Step::access);
    // Gaining trust only unlocks the step. The state stays on access until advance() is called.
    state.setAccessibilityTrusted(true);
    EXPECT_EQ(state.step().value(), Step::access);
    state.advance();
    EXPECT_EQ(state.step().value(), Step::appExclusions);
}

// The world asks for confirmation throughout, so the first advance shows the notice and only a
// second one in a row leaves the step.
TEST(OnboardingState, EmptyFavoritesNeedOneConfirmationThatAnyStepChangeHides) {
    StateWorld world;
    world.confirmEmptyFavorites = true;
    auto state = world.make(true);
    state.goToStep(Step::favorites);
    state.advance();
    EXPECT_EQ(state.step().value(), Step::favorites);
    EXPECT_TRUE(state.isShowingEmptyFavoritesNotice().value());
    state.goBack();
    EXPECT_FALSE(state.isShowingEmptyFavoritesNotice().value());
    // The state is back at skinTone, so the first advance merely returns to favorites. The second
    // has to ask again, since going back discarded the earlier notice.
    state.advance();
    state.advance();
    EXPECT_TRUE(state.isShowingEmptyFavoritesNotice().value());
    state.advance();
    EXPECT_EQ(state.step().value(), Step::access);
    EXPECT_FALSE(state.isShowingEmptyFavoritesNotice().value());
}

// Here the callback answers false, the world's default, so a single advance is enough.
TEST(OnboardingState, FavoritesMoveOnAtOnceWhenNoConfirmationIsAsked) {
    StateWorld world;
    auto state = world.make(true);
    state.goToStep(Step::favorites);
    state.advance();
    EXPECT_EQ(state.step().value(), Step::access);
}

// Exclusions are applied on leaving their step forward, privacy defaults on advancing into
// privacy. One pass gives 1 and 1, going back adds nothing, and a second pass gives 2 and 2.
TEST(OnboardingState, LeavingExclusionsForwardAppliesThemEachTimeAndPrivacyAppliesDefaults) {
    StateWorld world;
    auto state = world.make(true);
    state.goToStep(Step::appExclusions);
    state.advance();
    EXPECT_EQ(state.step().value(), Step::privacy);
    EXPECT_EQ(world.privacyDefaultsApplied, 1);
    state.goBack();
    EXPECT_EQ(world.exclusionsApplied, 1);
    state.advance();
    EXPECT_EQ(world.exclusionsApplied, 2);
    EXPECT_EQ(world.privacyDefaultsApplied, 2);
    // The key records that exclusions were applied but does not block a repeat, as the count of 2
    // shows.
    EXPECT_EQ(world.defaults.boolValue(OnboardingState::kRecommendedExclusionsAppliedKey), true);
}

// Starts trusted at `at` and expects `expected` once trust is withdrawn.
struct TrustLossCase {
    std::string_view name;
    Step at;
    Step expected;
};

class OnboardingStateTrustLoss : public testing::TestWithParam<TrustLossCase> {};

TEST_P(OnboardingStateTrustLoss, GoesBackToAccessOnlyFromTheStepsAfterIt) {
    StateWorld world;
    auto state = world.make(true);
    state.goToStep(GetParam().at);
    state.tutorial().record(EmojiPickerInteraction::opened);
    state.setAccessibilityTrusted(false);
    EXPECT_EQ(state.step().value(), GetParam().expected);
    // A fallback is stored like any other step change, so the next launch agrees with what is
    // shown.
    EXPECT_EQ(world.defaults.string(OnboardingState::kStepKey),
              std::string(rawValue(GetParam().expected)));
    EXPECT_FALSE(state.isAccessibilityTrusted().value());
}

// Success is the exception among the steps after access: losing trust there changes nothing while
// the state lives, although resuming from a stored "success" without trust leads to access.
INSTANTIATE_TEST_SUITE_P(Rows, OnboardingStateTrustLoss,
                         testing::Values(TrustLossCase{"triggerCharacter", Step::triggerCharacter,
                                                       Step::triggerCharacter},
                                         TrustLossCase{"access", Step::access, Step::access},
                                         TrustLossCase{"exclusions", Step::appExclusions,
                                                       Step::access},
                                         TrustLossCase{"privacy", Step::privacy, Step::access},
                                         TrustLossCase{"tutorial", Step::tutorial, Step::access},
                                         TrustLossCase{"success", Step::success, Step::success}),
                         [](const auto &row) { return std::string(row.param.name); });

// Going to the step already shown counts as a change too: the tutorial had reached its second
// stage and is back at summon.
TEST(OnboardingState, StepChangesRestartTheTutorial) {
    StateWorld world;
    auto state = world.make(true);
    state.goToStep(Step::tutorial);
    state.tutorial().record(EmojiPickerInteraction::opened);
    state.tutorial().advance();
    state.goToStep(Step::tutorial);
    EXPECT_EQ(state.tutorial().stage().value(), OnboardingTutorial::Stage::summon);
}

// Calling complete() elsewhere is ignored, and so is a second call at success. Completion stores
// version 1 and removes the step key, so no progress is left to resume.
TEST(OnboardingState, CompletesOnceOnlyFromSuccess) {
    StateWorld world;
    auto state = world.make(true);
    state.goToStep(Step::tutorial);
    state.complete();
    EXPECT_EQ(world.completions, 0);
    // The tutorial step can be left with its missions unfinished; no interaction was recorded
    // here.
    state.advance();
    ASSERT_EQ(state.step().value(), Step::success);
    state.advance();
    EXPECT_EQ(state.step().value(), Step::success);
    state.complete();
    state.complete();
    EXPECT_EQ(world.completions, 1);
    EXPECT_EQ(state.completedVersion().value(), 1);
    EXPECT_EQ(world.defaults.integer(OnboardingState::kCompletedVersionKey), 1);
    EXPECT_FALSE(world.defaults.value(OnboardingState::kStepKey).has_value());
}

// The inner scope destroys the first state before the second is made, which stands for quitting
// and relaunching.
TEST(OnboardingState, QuittingAtSuccessResumesAtTheTutorial) {
    StateWorld world;
    {
        auto state = world.make(true);
        state.goToStep(Step::success);
    }
    EXPECT_EQ(world.make(true).step().value(), Step::tutorial);
}

TEST(OnboardingState, ResumeFirstRunResetsTutorialAndNoticeWithoutWriting) {
    StateWorld world;
    world.confirmEmptyFavorites = true;
    auto state = world.make(true);
    state.goToStep(Step::favorites);
    state.advance();
    // Written behind the state's back, so reaching privacy proves that resumeFirstRun() reads the
    // defaults again. Arriving this way does not apply the privacy defaults, unlike advancing into
    // the step.
    world.defaults.set(OnboardingState::kStepKey, std::string("privacy"));
    state.resumeFirstRun();
    EXPECT_EQ(state.step().value(), Step::privacy);
    EXPECT_FALSE(state.isShowingEmptyFavoritesNotice().value());
    EXPECT_EQ(world.privacyDefaultsApplied, 0);
}

// `hasFavorites` is handed to the choice function directly, since it is not part of the state.
// `tutorialComplete` makes the test play through the missions first.
struct FooterCase {
    std::string_view name;
    Step step;
    bool hasFavorites;
    bool trusted;
    bool tutorialComplete;
    Button expected;
    bool enabled;
};

class OnboardingFooterChoice : public testing::TestWithParam<FooterCase> {};

TEST_P(OnboardingFooterChoice, PicksOneTrailingButton) {
    StateWorld world;
    auto state = world.make(GetParam().trusted);
    // Must come before the missions are played, because a step change restarts the tutorial.
    state.goToStep(GetParam().step);
    if (GetParam().tutorialComplete) {
        auto &tutorial = state.tutorial();
        // One entry per mission, in stage order. The last needs two kept-open insertions.
        const std::vector<std::vector<EmojiPickerInteraction>> missions{
            {EmojiPickerInteraction::opened},
            {EmojiPickerInteraction::searched},
            {EmojiPickerInteraction::movedSelection},
            {EmojiPickerInteraction::expanded},
            {EmojiPickerInteraction::keptOpen, EmojiPickerInteraction::keptOpen}};
        for (const auto &mission : missions) {
            for (const auto interaction : mission) {
                tutorial.record(interaction);
            }
            // Recorded for each mission to keep the loop simple. Only choosing and browsing need
            // it; the other missions ignore a plain insertion.
            tutorial.recordInsertion();
            tutorial.advance();
        }
        // Stops the row here if a mission was not finished, as the button would then be judged for
        // the wrong stage.
        ASSERT_EQ(tutorial.stage().value(), OnboardingTutorial::Stage::complete);
    }
    const auto button = onboardingFooterButton(state, GetParam().hasFavorites);
    EXPECT_EQ(button, GetParam().expected);
    EXPECT_EQ(isOnboardingFooterButtonEnabled(state, button), GetParam().enabled);
}

// Favorites change the button only at their own step: privacy without any still gets Continue. At
// access the button is the same with or without trust, and only its enabled state differs.
INSTANTIATE_TEST_SUITE_P(Rows, OnboardingFooterChoice,
                         testing::Values(FooterCase{"favoritesEmpty", Step::favorites, false, true,
                                                    false, Button::skipForNow, true},
                                         FooterCase{"favoritesChosen", Step::favorites, true, true,
                                                    false, Button::continueButton, true},
                                         FooterCase{"tutorialRunning", Step::tutorial, true, true,
                                                    false, Button::skipTutorial, true},
                                         FooterCase{"tutorialComplete", Step::tutorial, true, true,
                                                    true, Button::continueButton, true},
                                         FooterCase{"accessUntrusted", Step::access, true, false,
                                                    false, Button::continueButton, false},
                                         FooterCase{"accessTrusted", Step::access, false, true,
                                                    false, Button::continueButton, true},
                                         FooterCase{"privacy", Step::privacy, false, true, false,
                                                    Button::continueButton, true}),
                         [](const auto &row) { return std::string(row.param.name); });

// The first and last steps have no footer.
TEST(OnboardingState, FooterOnlyOnTheStandardSteps) {
    EXPECT_FALSE(showsOnboardingFooter(Step::welcome));
    EXPECT_FALSE(showsOnboardingFooter(Step::success));
    EXPECT_TRUE(showsOnboardingFooter(Step::introduction));
    EXPECT_TRUE(showsOnboardingFooter(Step::tutorial));
}

// The tutorial's raw value is "tryIt", which is why its analytics name differs from its
// enumerator. Parsing uses the same raw value.
TEST(OnboardingState, StepsMapToAnalyticsStepsByRawValue) {
    EXPECT_EQ(analyticsStep(Step::tutorial), AnalyticsOnboardingStep::tryIt);
    EXPECT_EQ(analyticsStep(Step::appExclusions), AnalyticsOnboardingStep::appExclusions);
    EXPECT_EQ(parseOnboardingStep("tryIt"), Step::tutorial);
}

} // namespace
} // namespace tavlo
