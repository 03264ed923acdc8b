/*
 * Supplies what the onboarding view tests share: one application, light and dark palettes,
 * optional screenshots, sample emoji, and a complete onboarding window over in-memory stores.
 * OnboardingWorld wires the stores, the state and the window together, and its public members are
 * the handles by which a test plays the rest of the program: it sets trust, notifies interactions
 * or advances the queue, then looks at the window. Members depend on earlier ones, so their
 * declaration order matters. Callbacks capture the world's address, so a world has to stay where
 * it was built.
 */
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <gtest/gtest.h>

#include "analytics/telemetry_consent_store.h"
#include "catalog/emoji.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_result.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "onboarding/onboarding_state.h"
#include "onboarding/view/onboarding_tutorial_completion_sound.h"
#include "onboarding/view/onboarding_window.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "support/fake_launch_at_login_service.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "ui_kit/launch_at_login_controller.h"
#include "ui_kit/view/favorite_emoji_control.h"
#include "unit/catalog/catalog_test_support.h"

namespace tavlo::test {

// One application for the binary, never destroyed (see the picker browser tests).
inline QApplication &onboardingApplication() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and not locals of the first call.
    static int argc = 1;
    static char name[] = "onboarding_view_tests";
    static char *argv[] = {name, nullptr};
    static auto *application = new QApplication(argc, argv);
    return *application;
}

// The light scheme sets fewer roles than the dark one: Text, Button and ButtonText keep whatever a
// default QPalette gives them. The highlight colours are the same in both.
inline QPalette schemePalette(bool dark) {
    QPalette palette;
    if (dark) {
        palette.setColor(QPalette::Window, QColor(33, 39, 49));
        palette.setColor(QPalette::WindowText, QColor(236, 236, 236));
        palette.setColor(QPalette::Base, QColor(44, 50, 60));
        palette.setColor(QPalette::Text, QColor(236, 236, 236));
        palette.setColor(QPalette::Button, QColor(52, 58, 68));
        palette.setColor(QPalette::ButtonText, QColor(236, 236, 236));
        palette.setColor(QPalette::PlaceholderText, QColor(236, 236, 236, 150));
    } else {
        palette.setColor(QPalette::Window, QColor(246, 246, 248));
        palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
        palette.setColor(QPalette::Base, QColor(255, 255, 255));
        palette.setColor(QPalette::PlaceholderText, QColor(20, 20, 20, 150));
    }
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// Changes this widget's own palette and leaves the application's alone, so nothing has to be
// restored after it, unlike applyDesktopScheme.
inline void applyScheme(QWidget &widget, bool dark) { widget.setPalette(schemePalette(dark)); }

// A window with its own style sheet reads the application's palette, as a desktop theme sets it;
// the sheet is applied again so that its palette() colours follow.
inline void applyDesktopScheme(QWidget &window, bool dark) {
    // The palette has to change first: the sheet applied on the next line resolves its colours
    // against it. The change outlasts the window, so a caller sets a default QPalette when done.
    QApplication::setPalette(schemePalette(dark));
    window.setStyleSheet(window.styleSheet());
}

inline void saveScreenshot(QWidget &widget, const std::string &name) {
    // Without the variable nothing is drawn or written, and the tests run the same otherwise. With
    // it, a picture that can't be saved fails the test, and a repeated name overwrites the earlier
    // picture.
    const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR");
    if (!folder) {
        return;
    }
    QDir().mkpath(QString::fromUtf8(folder));
    const auto path = QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

inline std::vector<Emoji> sampleEmoji() {
    return {Emoji("1F600", "\U0001F600", "grinning face"),
            Emoji("1F60E", "\U0001F60E", "smiling face with sunglasses"),
            Emoji("2764", "\u2764\uFE0F", "red heart"),
            Emoji("1F44D", "\U0001F44D", "thumbs up"),
            Emoji("1F525", "\U0001F525", "fire"),
            Emoji("1F389", "\U0001F389", "party popper"),
            Emoji("1F602", "\U0001F602", "face with tears of joy"),
            Emoji("1F64F", "\U0001F64F", "folded hands"),
            Emoji("2728", "\u2728", "sparkles")};
}

// The shared favorites editor over a catalog of `emojis`, every one drawable.
struct FavoritesEditorParts {
    // Declared first so that it is destroyed last: the vocabulary is made by the harness and the
    // catalog is given its log.
    testing_catalog::VocabularyHarness harness;
    std::unique_ptr<SearchVocabulary> vocabulary;
    std::unique_ptr<EmojiCatalog> catalog;
    std::unique_ptr<HiddenEmojiStore> hidden;
    FixedMotionPreference motion{true};

    FavoritesEditorParts(std::vector<Emoji> emojis, UserDefaults &defaults, NotificationHub &hub) {
        // All emoji go into group 0 in the order given, so the third one gets order 2. This must
        // happen before the list is moved into the sources.
        for (std::size_t i = 0; i < emojis.size(); ++i) {
            emojis[i].group = 0;
            emojis[i].order = static_cast<int>(i);
        }
        SearchVocabulary::Sources sources;
        sources.emojis = std::move(emojis);
        vocabulary = harness.make(std::move(sources));
        harness.settle();
        // The availability check answers at once, inside the call, and reports every text it was
        // asked about as drawable. No font of the test machine can therefore drop an emoji from
        // the catalog.
        catalog = std::make_unique<EmojiCatalog>(
            *vocabulary, harness.log,
            [](std::vector<std::string> texts, std::function<void(EmojiAvailability)> done) {
                done(
                    EmojiAvailability{std::unordered_set<std::string>(texts.begin(), texts.end())});
            });
        catalog->prepareAvailability();
        harness.settle();
        // Made last because it takes the catalog's list by value() at this point, after
        // availability was prepared and settled.
        hidden = std::make_unique<HiddenEmojiStore>(defaults, hub, catalog->allEmojis().value());
    }
};

// Counts chimes instead of playing: test machines may have no sound server.
struct CountingChime final : OnboardingTutorialCompletionSound::Player {
    // Nothing to do here: the tests read playCount() from the sound, which keeps the count itself.
    void restart() override {}
};

inline OnboardingTutorialCompletionSound::PlayerFactory countingChimes() {
    return [](const QString &) { return std::make_unique<CountingChime>(); };
}

// The onboarding window over in-memory stores, as the program builds it.
struct OnboardingWorld {
    // The first member, so the application exists before any other member is constructed; Qt needs
    // it before the first widget.
    QApplication &application = onboardingApplication();
    ManualClock clock;
    // Runs on the manual clock, so delays pass only when a test advances the queue, never by
    // waiting.
    ManualMainQueue queue{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    std::vector<Emoji> emojis = sampleEmoji();
    // Built from the three members above it. Moving it before them would hand it objects that are
    // not constructed yet.
    FavoriteEmojiStore favorites{defaults, hub, emojis};
    TelemetryConsentStore consent{defaults};
    // Both start false: a test about the steps after the permission sets trusted itself.
    Property<bool> trusted{false};
    Property<bool> needsRestart{false};
    Signal<EmojiPickerInteraction> interactions;
    EmojiGlyphCache glyphs;
    int permissionRequests = 0;
    int fieldPreparations = 0;
    FakeLaunchAtLoginService loginItemService;
    LaunchAtLoginController loginItems{loginItemService};
    std::unique_ptr<FavoritesEditorParts> editorParts;
    // The program's chime file, counted rather than played.
    OnboardingTutorialCompletionSound completionSound{TAVLO_SOUNDS_DIR, countingChimes()};
    std::unique_ptr<OnboardingState> state;
    // What the window was made with, for a test that makes it again with a change.
    std::optional<OnboardingWindowServices> baseServices;
    // Declared last and so destroyed first, while the state, stores and signals it was given still
    // exist.
    std::unique_ptr<OnboardingWindow> window;

    // An empty tag type that picks this constructor by name at the call. It passes an empty list
    // of applications, meaning the lookup found none, whereas the tag below passes nullopt for a
    // lookup without an answer yet.
    struct WithFavoritesEditor {};
    explicit OnboardingWorld(WithFavoritesEditor)
        : OnboardingWorld(std::vector<DisabledApplication>{}, true) {}
    // The installed applications still being looked up.
    struct LookingUpApplications {};
    explicit OnboardingWorld(LookingUpApplications) : OnboardingWorld(std::nullopt) {}

    static std::vector<DisabledApplication> twoApplications() {
        return {{"code", "Visual Studio Code", std::nullopt},
                {"org.gnome.Terminal", "Terminal", std::nullopt}};
    }

    explicit OnboardingWorld(
        std::optional<std::vector<DisabledApplication>> recommended = twoApplications(),
        bool withFavoritesEditor = false, bool reduceMotion = true) {
        // Stays empty unless the editor is asked for; an empty function tells the window that
        // there is no shared editor to build.
        std::function<QWidget *(QWidget *)> makeFavoritesEditor;
        if (withFavoritesEditor) {
            editorParts = std::make_unique<FavoritesEditorParts>(emojis, defaults, hub);
            // The parts are reached through the world when a page is built, not copied here. The
            // raw pointer is given a parent, which owns the control from then on. Its search finds
            // nothing, whatever the query.
            makeFavoritesEditor = [this](QWidget *parent) -> QWidget * {
                auto &parts = *editorParts;
                return new FavoriteEmojiControl(
                    {favorites, *parts.catalog, defaults, *parts.hidden, glyphs, parts.motion,
                     queue,
                     [](std::string_view, std::size_t) { return std::vector<SearchResult>{}; }},
                    FavoriteEmojiPresentation::onboarding, parent);
            };
        }
        // Of the four hooks the first and last are empty. The second applies the privacy defaults
        // to the consent store, and the third reads the favorites store at each call, so adding a
        // favorite changes its answer without a new state.
        state = std::make_unique<OnboardingState>(
            defaults, false, std::move(recommended),
            OnboardingState::Hooks{{},
                                   [this] { consent.applyPrivacyDefaults(); },
                                   [this] { return favorites.favorites().value().empty(); },
                                   {}});
        // Tests see the window's requests through these callbacks: the two counters only go up,
        // and asking for permission does not grant it. The login item callbacks go to the real
        // controller over the fake service, so a failure set on the service travels back through
        // errorMessage().
        OnboardingWindowServices services{
            *state,
            defaults,
            favorites,
            emojis,
            &consent,
            trusted,
            needsRestart,
            [this] { ++permissionRequests; },
            {},
            [this] { ++fieldPreparations; },
            OnboardingLaunchAtLogin{[this](bool isFirstRun) {
                                        return loginItems.onboardingSelection(isFirstRun, defaults);
                                    },
                                    [this](bool choice, bool isFirstRun) {
                                        return loginItems.applyOnboardingSelection(
                                            choice, isFirstRun, defaults);
                                    },
                                    [this] { return loginItems.errorMessage().value(); }},
            &interactions,
            hub,
            queue,
            reduceMotion,
            &glyphs,
            &loginItems,
            std::move(makeFavoritesEditor),
            &completionSound,
            &clock};
        // Copied before the next line moves from services; the other way round, the saved copy
        // would have lost what the move took, such as the editor factory.
        baseServices.emplace(services);
        window = std::make_unique<OnboardingWindow>(std::move(services));
    }
};

} // namespace tavlo::test
