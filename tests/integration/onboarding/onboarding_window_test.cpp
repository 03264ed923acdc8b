/*
 * Drives the whole onboarding window as a user would and checks each step against the stores
 * behind it. A test builds an OnboardingWorld, jumps to a step through the state, then clicks
 * controls or changes a store and compares both sides. Pages are looked up again after a step
 * change, since the current page is a different widget then. Two kinds of waiting are used:
 * settle() handles Qt events that are pending, while delays of the tutorial pass only when the
 * world's manual queue is advanced.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include "integration/onboarding/onboarding_view_fixture.h"
#include "onboarding/view/onboarding_emoji_scene.h"
#include "onboarding/view/onboarding_tutorial_view.h"
#include "personal/skin_tone_preference.h"
#include "personal/trigger_character_option.h"
#include "settings/view/picker_appearance_preview.h"
#include "ui_kit/view/card_picker.h"
#include "ui_kit/view/favorite_emoji_control.h"
#include "ui_kit/view/launch_at_login_control.h"
#include "ui_kit/view/privacy_control.h"
#include "ui_kit/view/toggle_switch.h"
#include "ui_kit/view/trigger_accepting_field.h"
#include "ui_kit/view/trigger_character_picker.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using Step = OnboardingState::Step;

// Searches all descendants by object name and type, and gives null if either doesn't match.
// Callers assert on the result before using it, so a renamed widget fails the test instead of
// crashing it.
template <class T> T *find(QWidget *root, const char *name) {
    return root->findChild<T *>(QString::fromLatin1(name));
}

// Handles the events waiting now and returns; it does not wait for timers that are due later, nor
// does it move the world's queue.
void settle() { QApplication::processEvents(); }

// Visits each step of the flow twice, once per palette. Trust is granted first, so the pages are
// drawn as they look with the permission given.
TEST(OnboardingWindow, EveryStepLightAndDark) {
    test::OnboardingWorld world;
    world.trusted.set(true);
    auto &window = *world.window;
    window.show();
    for (const bool dark : {false, true}) {
        test::applyScheme(window, dark);
        for (const auto step : world.state->flow()) {
            // Each page is built under the scheme it is shown in.
            world.state->goToStep(step);
            // Not every page has a scene, so null is normal here. The entrance is started by hand
            // before the picture is taken.
            if (auto *scene = window.scene()) {
                scene->startEntrance();
            }
            settle();
            ASSERT_NE(window.currentPage(), nullptr);
            EXPECT_EQ(window.currentPage()->objectName().toStdString(),
                      "step-" + std::string(rawValue(step)));
            EXPECT_EQ(window.continueButton()->isVisible(), showsOnboardingFooter(step))
                << rawValue(step);
            test::saveScreenshot(window, "onboarding-" + std::string(rawValue(step)) +
                                             (dark ? "-dark" : "-light"));
        }
    }
    // Measured after all pages were shown, so a page that pushed the window larger would be
    // noticed.
    EXPECT_EQ(window.size(), QSize(745, 540));
}

TEST(OnboardingWindow, FooterFollowsFavoritesTrustAndTheTutorial) {
    test::OnboardingWorld world;
    auto &window = *world.window;
    window.show();
    world.state->goToStep(Step::favorites);
    EXPECT_EQ(window.continueButton()->text(), "Skip for now");
    // The first skip shows the notice; the second moves on.
    window.continueButton()->click();
    EXPECT_EQ(world.state->step().value(), Step::favorites);
    auto *notice = find<QLabel>(window.currentPage(), "emptyFavoritesNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isHidden());
    // Added through the store and not the page: the notice and the button must follow the store
    // itself, without an event loop turn.
    world.favorites.add(world.emojis[0], AnalyticsSource::onboarding);
    EXPECT_TRUE(notice->isHidden());
    EXPECT_EQ(window.continueButton()->text(), "Continue");

    // One click is enough now, because the favorites are no longer empty; compare the two that an
    // empty list needs.
    window.continueButton()->click();
    ASSERT_EQ(world.state->step().value(), Step::access);
    EXPECT_FALSE(window.continueButton()->isEnabled());
    auto *request = find<QPushButton>(window.currentPage(), "requestPermission");
    ASSERT_NE(request, nullptr);
    // The click only raises the counter. The page still waits for trust, which the test grants
    // separately, as the system would.
    request->click();
    EXPECT_EQ(world.permissionRequests, 1);
    world.trusted.set(true);
    EXPECT_TRUE(window.continueButton()->isEnabled());
    EXPECT_FALSE(find<QLabel>(window.currentPage(), "accessGranted")->isHidden());
    EXPECT_TRUE(request->isHidden());

    world.state->goToStep(Step::tutorial);
    EXPECT_EQ(window.continueButton()->text(), "Skip tutorial");
    window.backButton()->click();
    EXPECT_EQ(world.state->step().value(), Step::privacy);
    // Entering privacy turned on every choice the user never made.
    auto *privacy = find<PrivacyControl>(window.currentPage(), "privacyControl");
    ASSERT_NE(privacy, nullptr);
    EXPECT_TRUE(privacy->usageAnalyticsSwitch()->isChecked());
    EXPECT_TRUE(privacy->diagnosticDataSwitch()->isChecked());
    // The switch was on, so this click turns it off, and the store must read false at once.
    privacy->usageAnalyticsSwitch()->click();
    EXPECT_FALSE(world.consent.isUsageAnalyticsEnabled().value())
        << "the switch writes the one store";
}

TEST(OnboardingWindow, IntroductionStaysWhenTheLoginItemFails) {
    test::OnboardingWorld world;
    // Set once for two attempts: the first press of Continue fails and keeps the step, the second
    // goes through without the test clearing anything.
    world.loginItemService.nextFailure = "The login item could not be written.";
    auto &window = *world.window;
    window.show();
    world.state->goToStep(Step::introduction);
    auto *control = window.currentPage()->findChild<LaunchAtLoginControl *>();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->toggle()->isChecked()) << "a first run offers launch at login";
    window.continueButton()->click();
    EXPECT_EQ(world.state->step().value(), Step::introduction);
    ASSERT_NE(control->alert(), nullptr) << "the control says why";
    EXPECT_TRUE(control->alert()->informativeText().contains("could not be written"));
    // The message is closed before the second attempt, as a user would have to do.
    control->alert()->accept();
    window.continueButton()->click();
    EXPECT_EQ(world.state->step().value(), Step::triggerCharacter);
    EXPECT_EQ(world.loginItemService.currentStatus, LaunchAtLoginRegistrationStatus::enabled);
}

TEST(OnboardingWindow, TheLaunchAtLoginChoiceIsKeptAtOnceOnAFirstRun) {
    test::OnboardingWorld world;
    auto &window = *world.window;
    window.show();
    world.state->goToStep(Step::introduction);
    auto *control = window.currentPage()->findChild<LaunchAtLoginControl *>();
    ASSERT_NE(control, nullptr);
    // A first run offers the switch turned on, so one click turns it off. The choice is checked
    // before Continue is pressed, which shows that it doesn't depend on leaving the page.
    control->toggle()->click();
    EXPECT_EQ(world.defaults.boolValue("launchAtLoginOnboardingSelection"), false);
    window.continueButton()->click();
    EXPECT_EQ(world.state->step().value(), Step::triggerCharacter);
    EXPECT_EQ(world.loginItemService.registerCalls, 0) << "switched off, nothing is registered";
}

// Plays the tutorial from the first mission to the end by sending the interactions the picker
// would send. The chime count follows the missions: one each for opening, searching, moving then
// choosing, expanding then choosing, and keeping the picker open, which makes 5.
TEST(OnboardingWindow, TutorialCountsOnlyWhileThePracticeFieldHasFocus) {
    test::OnboardingWorld world;
    world.trusted.set(true);
    auto &window = *world.window;
    world.state->goToStep(Step::tutorial);
    window.show();
    // Focus counts only in an active window, so the test stops here if the window can't become
    // active; the later checks would fail for the wrong reason.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *field = find<QLineEdit>(&window, "tutorialPracticeField");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    settle();
    EXPECT_GE(world.fieldPreparations, 1);
    EXPECT_TRUE(world.completionSound.hasPlayer()) << "showing the step loads the chime";
    auto &tutorial = world.state->tutorial();

    // With the focus on the button, the same interaction that completes the mission further down
    // must leave it undone.
    window.continueButton()->setFocus();
    world.interactions.notify(EmojiPickerInteraction::opened);
    EXPECT_EQ(tutorial.missionStatus().value(), OnboardingTutorial::MissionStatus::todo);

    field->setFocus();
    world.interactions.notify(EmojiPickerInteraction::opened);
    EXPECT_EQ(tutorial.missionStatus().value(), OnboardingTutorial::MissionStatus::done);
    EXPECT_EQ(world.completionSound.playCount(), 1);
    world.interactions.notify(EmojiPickerInteraction::opened);
    EXPECT_EQ(world.completionSound.playCount(), 1) << "a done mission chimes once";
    // Pins the pause after a mission at exactly one second: at 999 ms the stage is still the old
    // one, and one more millisecond changes it.
    world.queue.advance(999ms);
    EXPECT_EQ(tutorial.stage().value(), OnboardingTutorial::Stage::summon);
    world.queue.advance(1ms);
    EXPECT_EQ(tutorial.stage().value(), OnboardingTutorial::Stage::search);

    world.interactions.notify(EmojiPickerInteraction::opened);
    world.interactions.notify(EmojiPickerInteraction::searched);
    world.queue.advance(1s);
    // Moving the selection comes first and the choice second; the choice arrives through the hub,
    // not through the interaction signal. The stage is browse only after this mission's own second
    // has passed.
    world.interactions.notify(EmojiPickerInteraction::movedSelection);
    world.hub.emojiPickerDidSelect.notify(world.emojis[1]);
    world.queue.advance(1s);
    ASSERT_EQ(tutorial.stage().value(), OnboardingTutorial::Stage::browse);
    for (const bool dark : {false, true}) {
        test::applyScheme(window, dark);
        settle();
        test::saveScreenshot(window, std::string("onboarding-tutorial-browse") +
                                         (dark ? "-dark" : "-light"));
    }
    world.interactions.notify(EmojiPickerInteraction::expanded);
    world.hub.emojiPickerDidSelect.notify(world.emojis[2]);
    world.queue.advance(1s);
    // Sent twice before time moves on, yet the final count allows just one chime for this mission.
    world.interactions.notify(EmojiPickerInteraction::keptOpen);
    world.interactions.notify(EmojiPickerInteraction::keptOpen);
    world.queue.advance(1s);
    EXPECT_EQ(tutorial.stage().value(), OnboardingTutorial::Stage::complete);
    EXPECT_EQ(world.completionSound.playCount(), 5) << "one chime per mission, none for the end";
    EXPECT_EQ(window.continueButton()->text(), "Continue");
    for (const bool dark : {false, true}) {
        test::applyScheme(window, dark);
        settle();
        test::saveScreenshot(window, std::string("onboarding-tutorial-complete") +
                                         (dark ? "-dark" : "-light"));
    }
    window.continueButton()->click();
    EXPECT_EQ(world.state->step().value(), Step::success);
    // Finishing has two effects: the state records version 1 as completed, and the window hides.
    find<QPushButton>(window.currentPage(), "finishSetup")->click();
    EXPECT_EQ(world.state->completedVersion().value(), 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(OnboardingWindow, TheInstructionShowsTheTriggerAsItIs) {
    // A markup character stays literal; a stored invisible character is no trigger, so the
    // tutorial names the one that works.
    for (const auto &[stored, shown] :
         {std::pair<std::string, QString>{"`", "Type ` to show Tavlo"},
          std::pair<std::string, QString>{"\u200B", "Type : to show Tavlo"}}) {
        // A new world for each row, so the trigger stored by one can't reach the next.
        test::OnboardingWorld world;
        world.trusted.set(true);
        // Stored before the step is entered, so the page is built with this trigger and needs no
        // update.
        world.defaults.set(kTriggerCharacterKey, stored);
        world.state->goToStep(Step::tutorial);
        world.window->show();
        settle();
        auto *instruction = find<QLabel>(world.window.get(), "missionInstruction");
        ASSERT_NE(instruction, nullptr);
        // The label holds rich text. Turning it back into plain text compares what a reader sees,
        // so markup around the trigger is allowed but a character lost to it is not.
        QTextDocument document;
        document.setHtml(instruction->text());
        EXPECT_EQ(document.toPlainText(), shown);
    }
}

// The caption is compared in full, including its dash and curly apostrophe, which are written as
// escapes here.
TEST(OnboardingWindow, IntroductionShowsThePickerPreviewWithItsCaption) {
    test::OnboardingWorld world;
    world.state->goToStep(Step::introduction);
    world.window->show();
    settle();
    auto *preview = world.window->findChild<PickerAppearancePreview *>();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->caption(),
              "Easy there\u2014this one\u2019s only a preview. The real Tavlo is up next.");
}

// One address and whether the privacy step should show a link for it; nullopt means that no
// address was configured.
struct PrivacyLinkCase {
    std::string_view name;
    std::optional<std::string> address;
    bool shown;
};

class PrivacyLinkTest : public testing::TestWithParam<PrivacyLinkCase> {};

TEST_P(PrivacyLinkTest, ThePrivacyStepLinksOnlyAWebPage) {
    test::OnboardingWorld world;
    world.trusted.set(true);
    // A copy with one field changed. The references in it still point into the same world, so the
    // new window works on the same state and stores as the first.
    auto services = *world.baseServices;
    services.privacyPageAddress = GetParam().address;
    // The new window is constructed before the assignment destroys the old one, so for a moment
    // both exist over one state.
    world.window = std::make_unique<OnboardingWindow>(services);
    world.state->goToStep(Step::privacy);
    world.window->show();
    settle();
    auto *link = find<QPushButton>(world.window.get(), "privacyLink");
    ASSERT_EQ(link != nullptr, GetParam().shown);
    // Null is the expected result in the rows without a link, so the name is checked only where
    // there is one.
    if (link != nullptr) {
        EXPECT_EQ(link->accessibleName(), "Learn how we respect your privacy");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrivacyLinkTest,
    testing::Values(PrivacyLinkCase{"https", "https://tavlo.example/trust", true},
                    PrivacyLinkCase{"http", "http://tavlo.example/trust", true},
                    PrivacyLinkCase{"absent", std::nullopt, false},
                    PrivacyLinkCase{"noHost", "https:///trust", false},
                    PrivacyLinkCase{"notAnAddress", "tavlo trust page", false},
                    PrivacyLinkCase{"script", "javascript:alert(1)", false},
                    PrivacyLinkCase{"localFile", "file:///etc/passwd", false}),
    [](const auto &row) { return std::string(row.param.name); });

// The question is asked of the class, not of one field, so the answer depends on where the focus
// is. It is read three times, going from the field to the button and back, to show that it reopens
// as well as closes.
TEST(OnboardingWindow, OnlyThePracticeFieldTakesTheTrigger) {
    test::OnboardingWorld world;
    world.trusted.set(true);
    auto &window = *world.window;
    world.state->goToStep(Step::tutorial);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *field = find<QLineEdit>(&window, "tutorialPracticeField");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    settle();
    EXPECT_FALSE(TriggerAcceptingField::isTypingClosedToTrigger());
    window.continueButton()->setFocus();
    settle();
    EXPECT_TRUE(TriggerAcceptingField::isTypingClosedToTrigger());
    field->setFocus();
    settle();
    EXPECT_FALSE(TriggerAcceptingField::isTypingClosedToTrigger());
}

TEST(OnboardingWindow, StepControlsWriteTheSettingsTheyShow) {
    test::OnboardingWorld world;
    // Written before the page exists, to see how the picker treats a value it doesn't know.
    world.defaults.set(kSkinToneKey, std::string("purple"));
    auto &window = *world.window;
    window.show();
    world.state->goToStep(Step::skinTone);
    auto *tones = find<CardPicker>(window.currentPage(), "skinTonePicker");
    ASSERT_NE(tones, nullptr);
    EXPECT_EQ(tones->selection(), QStringLiteral("none"))
        << "a stored value that is no tone reads as none";
    // The signal is sent directly instead of clicking a card, which tests the path from the picker
    // to the store without depending on where the card is drawn.
    Q_EMIT tones->optionChosen(QStringLiteral("light"));
    EXPECT_EQ(world.defaults.string(kSkinToneKey), "light");
    EXPECT_EQ(tones->selection(), QStringLiteral("light"));

    world.state->goToStep(Step::triggerCharacter);
    auto *trigger = window.currentPage()->findChild<TriggerCharacterPicker *>();
    ASSERT_NE(trigger, nullptr);
    // The card's identifier is a word, while the store receives the character: "semicolon" becomes
    // ";".
    Q_EMIT trigger->cards()->optionChosen(QStringLiteral("semicolon"));
    EXPECT_EQ(world.defaults.string(kTriggerCharacterKey), ";");
}

// Uses the tag that builds the shared editor, so the page and the store can be compared cell by
// cell: no favorites give no cells, and two added ones give two.
TEST(OnboardingWindow, FavoritesStepEditsTheStoreWithTheSharedEditor) {
    test::OnboardingWorld world{test::OnboardingWorld::WithFavoritesEditor{}};
    auto &window = *world.window;
    window.show();
    world.state->goToStep(Step::favorites);
    auto *editor = find<FavoriteEmojiControl>(window.currentPage(), "favoritesEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->cells().empty());
    // A press with no favorites shows the notice and stays on the step, which the last check on
    // the step relies on.
    window.continueButton()->click();
    auto *notice = find<QLabel>(window.currentPage(), "emptyFavoritesNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isHidden());
    world.favorites.add(world.emojis[0], AnalyticsSource::onboarding);
    world.favorites.add(world.emojis[2], AnalyticsSource::onboarding);
    EXPECT_TRUE(notice->isHidden()) << "a first favorite hides the notice at once";
    EXPECT_EQ(editor->cells().size(), 2U);
    EXPECT_EQ(world.state->step().value(), Step::favorites);
    // The step as the program builds it (the overview test draws the stand-in grid).
    for (const bool dark : {false, true}) {
        test::applyScheme(window, dark);
        settle();
        test::saveScreenshot(window, std::string("onboarding-favorites-editor") +
                                         (dark ? "-dark" : "-light"));
    }
    (void)QTest::qWaitFor([&] { return world.glyphs.pendingPrewarmCount() == 0; }, 5000);
}

// The second click comes before the page has had time to leave. If both counted, the state would
// pass introduction and land on triggerCharacter.
TEST(OnboardingWindow, GetStartedLeavesTheWelcomePageOnce) {
    test::OnboardingWorld world;
    auto &window = *world.window;
    window.showOnboarding();
    auto *start = find<QPushButton>(window.currentPage(), "getStarted");
    ASSERT_NE(start, nullptr);
    start->click();
    start->click();
    // Real time, not the manual queue: the wait runs the event loop long enough for a late second
    // move to show up.
    QTest::qWait(400);
    EXPECT_EQ(world.state->step().value(), Step::introduction);
    // The step is stored by name as soon as it is reached, not when onboarding is finished.
    EXPECT_EQ(world.defaults.string(OnboardingState::kStepKey), "introduction");
}

} // namespace
} // namespace tavlo
