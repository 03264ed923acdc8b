#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

#include "personal/theme_controller.h"
#include "settings/settings_selection.h"

class QLabel;
class QStackedLayout;

namespace tavlo {

class MainQueue;
class NotificationHub;
class SettingsNavigation;
class SettingsPaneTitle;
class SettingsSidebar;
class UserDefaults;

// The settings window: an ordinary top-level window, 740 by 540 to start with, resizable, centred
// on its screen when first shown and never freed (closing hides it). A sidebar lists the panes; the
// detail column shows the selected pane under a header with the pane's icon and title. The pane is
// made anew from its factory each time it is shown, so it holds only presentation state. Pane
// changes, navigation requests, analytics and the return to General on close follow
// `SettingsSelection`; the window's accessible name is the pane's title. It takes part in theming
// (the stored theme is applied at once and after every change). Main thread.
class SettingsWindow : public QWidget, public ThemedWindow {
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{740, 540};
    static constexpr int kSidebarWidth = 210;
    static constexpr int kSidebarMinWidth = 160;
    static constexpr int kSidebarMaxWidth = 220;
    static constexpr QSize kMinimumDetailSize{460, 360};

    // Builds a pane's content for the window; the window owns what it returns.
    using PaneFactory = std::function<QWidget *(QWidget *parent)>;

    struct Dependencies {
        SettingsNavigation &navigation;
        NotificationHub &notifications;
        UserDefaults &userDefaults;
    };

    explicit SettingsWindow(Dependencies dependencies, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // A destination without a factory shows a short "not available" note.
    void setPaneFactory(SettingsDestination destination, PaneFactory factory);
    [[nodiscard]] SettingsSelection &selection() { return selection_; }
    [[nodiscard]] SettingsSidebar *sidebar() const { return sidebar_; }
    // The pane on screen (or built while hidden).
    [[nodiscard]] QWidget *currentPane() const { return pane_; }
    [[nodiscard]] QWidget *header() const { return header_; }

    // --- ThemedWindow ---
    [[nodiscard]] std::optional<WindowAppearance> appearance() const override { return appearance_; }
    void setAppearance(std::optional<WindowAppearance> appearance) override;
    [[nodiscard]] bool hasThemedMarker() const override { return themedMarker_; }
    void setThemedMarker(bool marked) override { themedMarker_ = marked; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showPane(SettingsDestination destination);
    void centreOnScreen();

    Dependencies dependencies_;
    SettingsSelection selection_;
    std::array<PaneFactory, kAllSettingsDestinations.size()> factories_;
    SettingsSidebar *sidebar_ = nullptr;
    QWidget *header_ = nullptr;
    SettingsPaneTitle *paneTitle_ = nullptr;
    QWidget *detail_ = nullptr;
    QPointer<QWidget> pane_;
    bool hasBeenCentred_ = false;
    bool paneIsStale_ = true;
    std::optional<WindowAppearance> appearance_;
    bool themedMarker_ = false;
    Connection selectionConnection_;
};

} // namespace tavlo
