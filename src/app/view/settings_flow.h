#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include <QPointer>

#include "settings/view/settings_window.h"

namespace tavlo {

class AppModel;
class EmojiGlyphCache;
class LaunchAtLoginServicing;
class MainQueue;
class NotificationHub;
class MotionPreference;

// The settings window's part of the program: the theme controller over every themed window, the
// window itself (made on the first request, kept for the life of the process, brought forward on
// each request), its panes and the services they read. The model's settings requests come here.
// Main thread.
class SettingsFlow {
public:
    struct Inputs {
        AppModel &model;
        MainQueue &mainQueue;
        NotificationHub &notifications;
        // Absent: the General pane has no launch-at-login row.
        LaunchAtLoginServicing *launchAtLogin = nullptr;
        // The program's data files (sounds, acknowledgements); absent: silent, "missing" notices.
        std::optional<std::filesystem::path> resourceDirectory;
        // The desktop's wish for less motion; absent: full motion.
        MotionPreference *motion = nullptr;
    };

    explicit SettingsFlow(Inputs inputs);
    ~SettingsFlow();
    SettingsFlow(const SettingsFlow &) = delete;
    SettingsFlow &operator=(const SettingsFlow &) = delete;

    // A pane of another part of the program; taken by the window now or when it is made.
    void setPaneFactory(SettingsDestination destination, SettingsWindow::PaneFactory factory);
    void present();
    // Null until the first request.
    [[nodiscard]] SettingsWindow *window() const { return window_; }

private:
    struct Services;
    void makeWindow();
    void installOwnPanes();
    QWidget *makeFavoritesEditor(QWidget *parent);

    AppModel &model_;
    MainQueue &mainQueue_;
    NotificationHub &notifications_;
    std::optional<std::filesystem::path> resourceDirectory_;
    std::unique_ptr<Services> services_;
    std::array<SettingsWindow::PaneFactory, kAllSettingsDestinations.size()> factories_;
    QPointer<SettingsWindow> window_;
};

} // namespace tavlo
