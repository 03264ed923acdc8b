#pragma once

#include "app/menu_bar_menu.h"
#include "foundation/signal.h"

#include <functional>
#include <vector>

#include <QIcon>
#include <QObject>
#include <QString>

namespace tavlo {

class AppModel;
class TrayIcon;

// The tray icon's menu and picture, kept in step with the program: rebuilt from a fresh menu state
// whenever something it shows changes and each time it opens (which also re-checks the
// accessibility trust), and the icon carries a dot while a newer release is known. Main thread.
class TrayMenu final : public QObject {
    Q_OBJECT

public:
    TrayMenu(TrayIcon &trayIcon, AppModel &model, QIcon icon, QString displayName,
             std::function<void()> quit, QObject *parent = nullptr);
    ~TrayMenu() override;

    // The state the menu is built from now.
    [[nodiscard]] MenuBarMenuState state() const;
    // What the menu holds now, as built last.
    [[nodiscard]] const std::vector<MenuBarMenuItem> &items() const { return items_; }

    // The icon with a dot in its bottom-right corner: a clear ring around a filled dot.
    [[nodiscard]] static QIcon iconWithUpdateDot(const QIcon &icon);
    // A small dot in the accent colour, for the update item.
    [[nodiscard]] static QIcon accentDot();

private:
    void rebuild();
    void perform(MenuBarAction action);
    void toggleCurrentApplication();

    TrayIcon &trayIcon_;
    AppModel &model_;
    QString displayName_;
    std::function<void()> quit_;
    QIcon plainIcon_;
    QIcon dottedIcon_;
    std::vector<MenuBarMenuItem> items_;
    std::vector<Connection> connections_;
};

} // namespace tavlo
