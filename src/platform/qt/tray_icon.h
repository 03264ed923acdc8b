#pragma once

#include <memory>

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace tavlo {

// The program's icon in the desktop's tray (StatusNotifierItem, or XEmbed on older trays) with its
// menu, which its owner fills. A desktop without a tray host shows nothing, and the program keeps running: every other way
// in (a second launch, SIGTERM) still works. Main thread.
class TrayIcon final : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(const QString &applicationName, QObject *parent = nullptr);
    ~TrayIcon() override;

    void setVisible(bool visible);
    void setIcon(const QIcon &icon);
    void setToolTip(const QString &toolTip);
    // A plain drawn face, for when no icon file can be found.
    [[nodiscard]] static QIcon drawnIcon();
    // Whether a tray host was there when asked; the icon appears by itself if one comes later.
    [[nodiscard]] static bool isTrayAvailable();
    [[nodiscard]] QMenu &menu() const { return *menu_; }

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace tavlo
