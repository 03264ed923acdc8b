/*
 * Builds the onboarding window on demand from the parts of the application model it reads or
 * calls. The first showOnboarding makes the glyph cache and the window, and later calls reuse
 * both; the status watcher, the launch-at-login controller and the completion sound are set up at
 * construction instead. The callbacks handed to the window refer back to this object, the model
 * and the onboarding flow, so these must outlive it. Each permission guide panel is made
 * separately and belongs to the caller.
 */
#include "app/view/onboarding_windows_view.h"

#include <array>
#include <string_view>

#include <QApplication>

#include "app/app_model.h"
#include "app/input_pipeline.h"
#include "app/onboarding_flow.h"
#include "app/release_metadata.h"
#include "app/restart/app_restart_manager.h"
#include "app/view/window_presenter.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "onboarding/view/accessibility_permission_guide_panel.h"
#include "onboarding/view/onboarding_tutorial_completion_sound.h"
#include "onboarding/view/onboarding_window.h"
#include "personal/hidden_emoji_store.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/picker_interaction_source.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "ports/popover_managing.h"
#include "search/emoji_search_engine.h"
#include "ui_kit/view/favorite_emoji_control.h"

namespace tavlo {

namespace {

// The skin-tone examples and the favorites editor with its chooser.
constexpr std::size_t kGlyphCacheBytes = 4u * 1024u * 1024u;

// The emoji offered on the favorites step, in this order, when the catalog has them.
constexpr std::array<std::string_view, 18> kSuggestedFavorites{
    "\U0001F602", "\u2764\uFE0F", "\U0001F60D", "\U0001F923", "\U0001F60A", "\U0001F64F",
    "\U0001F44D", "\U0001F62D",   "\U0001F525", "\U0001F389", "\u2728",     "\U0001F60E",
    "\U0001F914", "\U0001F680",   "\U0001F440", "\U0001F973", "\u2705",     "\U0001F4AF"};

// The outer loop runs over the suggestions, so the result follows their order and not the
// catalog's. The match is on the exact text: the heart is listed with its variation selector, so a
// catalog entry without the selector is not found and the result is one shorter.
std::vector<Emoji> suggestedFavorites(const std::vector<Emoji> &catalog) {
    std::vector<Emoji> found;
    for (const auto text : kSuggestedFavorites) {
        for (const auto &emoji : catalog) {
            if (emoji.unicode == text) {
                found.push_back(emoji);
                // The first match ends the search, so a text the catalog holds twice is offered
                // once.
                break;
            }
        }
    }
    return found;
}

} // namespace

QtOnboardingWindows::QtOnboardingWindows(
    AppModel &model, NotificationHub &hub, MainQueue &mainQueue,
    LaunchAtLoginServicing *launchAtLogin, MotionPreference &motion,
    const std::optional<std::filesystem::path> &resourceDirectory)
    : model_(model), hub_(hub), mainQueue_(mainQueue), motion_(motion), statusWatcher_([&model] {
          // Looked up at each status change, because the model may have no manager; then there is
          // no trust to refresh.
          if (auto *manager = model.restartManager()) {
              manager->refreshTrust();
          }
      }) {
    if (launchAtLogin != nullptr) {
        launchAtLogin_.emplace(*launchAtLogin);
    }
    // A folder "/x" gives the sound "/x/sounds". Without a folder the pointer stays null, and the
    // window is given null.
    if (resourceDirectory) {
        completionSound_ = std::make_unique<OnboardingTutorialCompletionSound>(
            QString::fromStdString((*resourceDirectory / "sounds").string()));
    }
}

// The body runs before the members are destroyed, so the flow drops its pointer while the window
// still exists and is not left pointing at a destroyed object.
QtOnboardingWindows::~QtOnboardingWindows() { model_.onboardingFlow().setWindows(nullptr); }

// Returns the one window, gathering its services at the first call. What is picked here, such as
// the restart manager and the picker's signal, is fixed from then on; a later call does not look
// again.
OnboardingWindow &QtOnboardingWindows::window() {
    if (window_) {
        return *window_;
    }
    auto &flow = model_.onboardingFlow();
    auto *manager = model_.restartManager();
    Signal<EmojiPickerInteraction> *interactions = nullptr;
    // Both the pipeline and its popover manager's second interface are optional. If either is
    // lacking, `interactions` stays null and goes to the window that way.
    if (auto *pipeline = model_.inputPipeline()) {
        if (auto *picker = dynamic_cast<PickerInteractionSource *>(&pipeline->popoverManager())) {
            interactions = &picker->pickerInteraction();
        }
    }
    OnboardingLaunchAtLogin launchAtLogin;
    if (launchAtLogin_) {
        // Points into the optional, which is filled only in the constructor, so the address holds
        // as long as this object does. Without a launch service the three callbacks stay empty.
        auto *controller = &*launchAtLogin_;
        auto *defaults = &model_.userDefaults();
        launchAtLogin.selection = [controller, defaults](bool isFirstRun) {
            return controller->onboardingSelection(isFirstRun, *defaults);
        };
        launchAtLogin.apply = [controller, defaults](bool choice, bool isFirstRun) {
            return controller->applyOnboardingSelection(choice, isFirstRun, *defaults);
        };
        launchAtLogin.error = [controller] { return controller->errorMessage().value(); };
    }
    // Must exist before the services are filled in: they take the raw pointer, and the favorites
    // editor's factory dereferences it.
    if (!glyphs_) {
        glyphs_ = std::make_unique<EmojiGlyphCache>(kGlyphCacheBytes);
    }
    // Filled by position, so the order must match the struct's. Without a manager the window reads
    // this object's own two properties, which start as false.
    OnboardingWindowServices services{
        flow.state(),
        model_.userDefaults(),
        model_.favoriteEmojiStore(),
        suggestedFavorites(model_.vocabulary().emojis()),
        &flow.consent(),
        manager != nullptr ? manager->accessibilityTrusted() : untrusted_,
        manager != nullptr ? manager->showRestartAlert() : noRestart_,
        [this] { model_.startAccessibilityPermissionGuide(); },
        [manager] {
            if (manager != nullptr) {
                manager->relaunchApplication();
            }
        },
        [&flow] { flow.prepareTutorialField(); },
        std::move(launchAtLogin),
        interactions,
        hub_,
        mainQueue_,
        motion_.reducesMotion(),
        glyphs_.get(),
        launchAtLogin_ ? &*launchAtLogin_ : nullptr,
        [this](QWidget *parent) -> QWidget * {
            // The search callback keeps a reference to the engine, not a copy, so the engine must
            // outlive the control.
            auto &engine = model_.searchEngine();
            return new FavoriteEmojiControl({model_.favoriteEmojiStore(), model_.catalog(),
                                             model_.userDefaults(), model_.hiddenEmojiStore(),
                                             *glyphs_, motion_, mainQueue_,
                                             [&engine](std::string_view query, std::size_t limit) {
                                                 return engine.search(query, limit);
                                             }},
                                            FavoriteEmojiPresentation::onboarding, parent);
        },
        completionSound_.get()};
    services.privacyPageAddress = privacyPageAddress(bundledInfoDictionary());
    window_ = std::make_unique<OnboardingWindow>(std::move(services));
    window_->setWindowIcon(QApplication::windowIcon());
    return *window_;
}

void QtOnboardingWindows::showOnboarding() {
    window().showOnboarding();
    // Asked for from the tray or a second launch, or by the start itself.
    presentWindow(*window_);
}

// Brings forward only a window that showOnboarding has already made; it never creates one.
void QtOnboardingWindows::presentOnboarding() {
    if (window_) {
        window_->presentWindow();
        presentWindow(*window_);
    }
}

bool QtOnboardingWindows::isOnboardingVisible() const { return window_ && window_->isVisible(); }

std::unique_ptr<AccessibilityPermissionGuidePresenting>
QtOnboardingWindows::makeGuidePanel(AccessibilityPermissionGuideModel &model,
                                    std::function<void()> close) {
    // Only a Wayland session gets the notice; elsewhere the panel is passed an empty string. The
    // length is given explicitly, so the text needs no terminating zero.
    const auto notice = model_.desktopSession() == DesktopSessionType::wayland
                            ? QString::fromUtf8(kWaylandSessionNotice.data(),
                                                qsizetype(kWaylandSessionNotice.size()))
                            : QString();
    return makeAccessibilityPermissionGuidePanel(model, std::move(close), motion_.reducesMotion(),
                                                 notice);
}

} // namespace tavlo
