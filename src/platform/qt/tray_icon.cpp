/*
 * Shows the program in the desktop tray by tying a QSystemTrayIcon to its menu. The constructor
 * gives the icon the drawn face, the tooltip and the menu, but it stays hidden until
 * setVisible(true) is called. setIcon() can replace the face at any time.
 */
#include "platform/qt/tray_icon.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tavlo {

// Trays scale it down themselves.
QIcon TrayIcon::drawnIcon() {
    constexpr int kSize = 64;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf5, 0xb8, 0x00));
    painter.drawEllipse(4, 4, kSize - 8, kSize - 8);
    painter.setBrush(QColor(0x33, 0x27, 0x31));
    painter.drawEllipse(20, 22, 7, 9);
    painter.drawEllipse(37, 22, 7, 9);
    QPen smile(QColor(0x33, 0x27, 0x31), 4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(smile);
    painter.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc starts
    // at 200 degrees and spans 140, ending at 340, so it runs along the bottom and makes a smile.
    painter.drawArc(QRect(18, 24, 28, 24), 200 * 16, 140 * 16);
    return QIcon(pixmap);
}

TrayIcon::TrayIcon(const QString &applicationName, QObject *parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
    icon_->setIcon(drawnIcon());
    icon_->setToolTip(applicationName);
    // The tray icon does not take ownership of the menu.
    icon_->setContextMenu(menu_.get());
}

// The icon goes before the menu it points to.
TrayIcon::~TrayIcon() { icon_.reset(); }

void TrayIcon::setVisible(bool visible) { icon_->setVisible(visible); }

void TrayIcon::setIcon(const QIcon &icon) { icon_->setIcon(icon); }

void TrayIcon::setToolTip(const QString &toolTip) { icon_->setToolTip(toolTip); }

bool TrayIcon::isTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

} // namespace tavlo
