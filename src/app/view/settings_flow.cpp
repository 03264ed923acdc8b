/*
 * Owns the settings window and the services its panes use, and answers the model's requests to
 * open settings. Construction starts theming, stores the factories of its own panes and then
 * registers as the model's presenter; the window is made only at the first present(). Factories
 * are kept here as well as in the window, so a pane can be registered before or after the window
 * exists. Panes borrow from Services, so the window must be destroyed before them.
 */
#include "app/view/settings_flow.h"

#include <QApplication>

#include "analytics/telemetry_consent_store.h"
#include "app/app_model.h"
#include "app/usage_analytics_flow.h"
#include "app/app_paths.h"
#include "app/release_metadata.h"
#include "app/restart/app_restart_manager.h"
#include "app/update/update_driver.h"
#include "app/update/update_service.h"
#include "app/view/debug_info.h"
#include "app/view/window_presenter.h"
#include "personal/theme_controller.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/motion_preference.h"
#include "settings/settings_services.h"
#include "settings/view/about_settings_view.h"
#include "settings/view/appearance_settings_view.h"
#include "settings/view/exclusions_settings_view.h"
#include "settings/view/general_settings_view.h"
#include "search/emoji_search_engine.h"
#include "ui_kit/launch_at_login_controller.h"
#include "ui_kit/view/favorite_emoji_control.h"
#include "ui_kit/view/keycap_sound.h"

namespace tavlo {

namespace {

// Enough for the skin-tone cards and examples, which are all the settings draw of emoji.
constexpr std::size_t kSettingsGlyphCacheBytes = 4u * 1024u * 1024u;

// The permission as the restart manager knows it. Without a desktop there is no manager: the
// permission then reads as missing and the guide is still offered.
class RestartManagerPermission final : public PermissionStatusProviding {
public:
    // Watches trust from construction on, if there is a manager at that moment; without one
    // `onGranted` is never called.
    RestartManagerPermission(AppModel &model, std::function<void()> onGranted)
        : model_(model), onGranted_(std::move(onGranted)) {
        if (auto *manager = model_.restartManager()) {
            connection_ = manager->accessibilityTrusted().observe([this](const bool &trusted) {
                // Only a change to trusted is passed on; losing the permission calls nothing.
                if (trusted && onGranted_) {
                    onGranted_();
                }
            });
        }
    }
    // Returns a reference, either to the manager's property or to the local one that stays false.
    // Callers can therefore observe the result in both cases.
    [[nodiscard]] const Property<bool> &isAccessibilityTrusted() const override {
        auto *manager = model_.restartManager();
        return manager != nullptr ? manager->accessibilityTrusted() : untrusted_;
    }
    void refresh() override {
        if (auto *manager = model_.restartManager()) {
            manager->refreshTrust();
        }
    }
    void requestPermission() override { model_.startAccessibilityPermissionGuide(); }

private:
    AppModel &model_;
    std::function<void()> onGranted_;
    Property<bool> untrusted_{false};
    Connection connection_;
};

// Adapts the update service to what the About pane expects. Three separate properties of the
// service feed one argument-less signal, and an observer then reads the details through state().
class UpdateServiceStatus final : public UpdateStatusProviding {
public:
    explicit UpdateServiceStatus(UpdateService &service) : service_(service) {
        // Generic because the observed properties hold different types. The value is dropped,
        // since observers read the state again.
        const auto changed = [this](const auto &) { changed_.notify(); };
        connections_[0] = service_.canCheckForUpdates().observe(changed);
        connections_[1] = service_.automaticallyDownloadsUpdates().observe(changed);
        connections_[2] = service_.availableUpdateVersion().observe(changed);
    }
    // Put together from the service on every call; nothing is cached here.
    [[nodiscard]] AboutUpdateRows::State state() const override {
        return {service_.canCheckForUpdates().value(), service_.automaticallyChecksForUpdates(),
                service_.allowsAutomaticUpdates(), service_.availableUpdateVersion().value()};
    }
    [[nodiscard]] bool automaticallyDownloadsUpdates() const override {
        return service_.automaticallyDownloadsUpdates().value();
    }
    [[nodiscard]] Connection observe(std::function<void()> observer) override {
        return changed_.connect(std::move(observer));
    }
    void checkForUpdates() override { service_.driver().checkForUpdates(); }
    void setAutomaticallyDownloadsUpdates(bool enabled) override {
        service_.setAutomaticallyDownloadsUpdates(enabled);
    }

private:
    UpdateService &service_;
    Signal<> changed_;
    // Declared after the signal, so destroyed before it: the observers held here notify that
    // signal.
    std::array<Connection, 3> connections_;
};

// The program's own top-level windows that take part in theming.
std::vector<ThemedWindow *> applicationWindows() {
    // Collected anew on each call, so windows made later are included and destroyed ones are not.
    // The pointers are for immediate use, as a window may close afterwards.
    std::vector<ThemedWindow *> windows;
    for (auto *widget : QApplication::topLevelWidgets()) {
        // A cast from the widget to an unrelated interface, which gives null for top-level widgets
        // that do not take part, such as plain menus.
        if (auto *themed = dynamic_cast<ThemedWindow *>(widget)) {
            windows.push_back(themed);
        }
    }
    return windows;
}

} // namespace

// What the panes borrow by reference or pointer. It lives on the heap behind one pointer, so its
// address stays the same even though `motion` may refer to a member of the same object.
struct SettingsFlow::Services {
    Services(AppModel &model, MotionPreference *desktopMotion, std::function<void()> onGranted)
        : themeController(model.userDefaults(), &applicationWindows),
          permission(model, std::move(onGranted)), updates(model.updateService()),
          motion(desktopMotion != nullptr ? *desktopMotion : fullMotion) {}

    ThemeController themeController;
    RestartManagerPermission permission;
    UpdateServiceStatus updates;
    EmojiGlyphCache glyphs{kSettingsGlyphCacheBytes};
    FixedMotionPreference fullMotion;
    // Refers to the desktop's preference if there is one, otherwise to `fullMotion` above. A
    // copied Services would still refer to the first one's member.
    MotionPreference &motion;
    std::unique_ptr<LaunchAtLoginController> launchAtLogin;
    std::unique_ptr<KeycapSound> keycapSound;
};

SettingsFlow::SettingsFlow(Inputs inputs)
    : model_(inputs.model), mainQueue_(inputs.mainQueue), notifications_(inputs.notifications),
      resourceDirectory_(std::move(inputs.resourceDirectory)) {
    auto *launchAtLogin = inputs.launchAtLogin;
    // A permission granted from the General pane brings an open window forward; a closed window
    // stays closed.
    services_ = std::make_unique<Services>(model_, inputs.motion, [this] {
        // The pointer is null before the first request, so a permission granted that early opens
        // nothing.
        if (window_ && window_->isVisible()) {
            presentWindow(*window_);
        }
    });
    if (launchAtLogin != nullptr) {
        // Left null without a launch service, and the General pane is given that null.
        services_->launchAtLogin = std::make_unique<LaunchAtLoginController>(*launchAtLogin);
    }
    if (resourceDirectory_) {
        services_->keycapSound = std::make_unique<KeycapSound>(
            QString::fromStdString((*resourceDirectory_ / "sounds").string()));
    }
    // Starts with the flow and not with the settings window, because the theme also covers the
    // program's other themed windows.
    services_->themeController.start();
    installOwnPanes();
    // Comes last, so the first request finds the services and the flow's own panes in place.
    model_.setSettingsPresenter([this] { present(); });
}

// The presenter is cleared first, so the model cannot call into a flow that is going away. The
// window is then deleted by hand: QPointer does not own it, and its panes must go while the
// services still exist. Deleting null is harmless if it was never made.
SettingsFlow::~SettingsFlow() {
    model_.setSettingsPresenter({});
    delete window_.data();
}

// Registering a destination again replaces its earlier factory.
void SettingsFlow::setPaneFactory(SettingsDestination destination,
                                  SettingsWindow::PaneFactory factory) {
    // Copied here before the original is moved into the window; the other order would store an
    // emptied function. The destination is used as an index, so its values must run from 0 to one
    // less than the array's size.
    factories_[static_cast<std::size_t>(destination)] = factory;
    if (window_) {
        window_->setPaneFactory(destination, std::move(factory));
    }
}

void SettingsFlow::present() {
    if (!window_) {
        makeWindow();
    }
    presentWindow(*window_);
}

// Has no parent widget, so the destructor deletes it. Destinations without a factory are passed
// over, and setPaneFactory can still supply them later.
void SettingsFlow::makeWindow() {
    window_ = new SettingsWindow({model_.settingsNavigation(), notifications_, model_.userDefaults()});
    for (const auto destination : kAllSettingsDestinations) {
        if (const auto &factory = factories_[static_cast<std::size_t>(destination)]) {
            window_->setPaneFactory(destination, factory);
        }
    }
}

// Shares the glyph cache and the motion preference with the other panes. The search callback
// refers to the model's engine, which must outlive the editor.
QWidget *SettingsFlow::makeFavoritesEditor(QWidget *parent) {
    auto &engine = model_.searchEngine();
    return new FavoriteEmojiControl(
        {model_.favoriteEmojiStore(), model_.catalog(), model_.userDefaults(),
         model_.hiddenEmojiStore(), services_->glyphs, services_->motion, mainQueue_,
         [&engine](std::string_view query, std::size_t limit) {
             return engine.search(query, limit);
         }},
        FavoriteEmojiPresentation::settings, parent);
}

// Runs in the constructor, before there is a window, so the factories are only stored. Their
// bodies read the services when a pane is built, not now.
void SettingsFlow::installOwnPanes() {
    setPaneFactory(SettingsDestination::about, [this](QWidget *parent) -> QWidget * {
        const auto &release = model_.releaseMetadata();
        // A folder "/x" gives "/x/Acknowledgements.txt"; without a folder the path is empty.
        const auto acknowledgements =
            resourceDirectory_ ? QString::fromStdString(
                                     (*resourceDirectory_ / "Acknowledgements.txt").string())
                               : QString();
        // The sound is null without a resource folder, so the pane is given a pointer and not a
        // reference.
        return new AboutSettingsView({mainQueue_, release.displayLabel, release.build,
                                      services_->updates, &model_.usageAnalytics().consent(),
                                      services_->keycapSound.get(), &services_->motion,
                                      acknowledgements,
                                      [this](QWidget *pane) { openDebugInfo(model_, pane); }},
                                     parent);
    });
    setPaneFactory(SettingsDestination::appearance, [this](QWidget *parent) -> QWidget * {
        return new AppearanceSettingsView(
            model_.userDefaults(), {mainQueue_, services_->glyphs, services_->motion}, parent);
    });
    setPaneFactory(SettingsDestination::exclusions, [this](QWidget *parent) -> QWidget * {
        return new ExclusionsSettingsView(
            {model_.disabledApplicationStore(), mainQueue_,
             {std::string(AppPaths::kBundleIdentifier),
              applicationDisplayName(bundledInfoDictionary())},
             {}},
            parent);
    });
    setPaneFactory(SettingsDestination::general, [this](QWidget *parent) -> QWidget * {
        return new GeneralSettingsView({model_.userDefaults(), mainQueue_, services_->permission,
                                        services_->glyphs, &services_->motion,
                                        services_->launchAtLogin.get(),
                                        [this](QWidget *editorParent) -> QWidget * {
                                            // The editor's parent is chosen by the pane when it
                                            // calls this, and differs from the pane's own parent.
                                            return makeFavoritesEditor(editorParent);
                                        }},
                                       parent);
    });
}

} // namespace tavlo
