/*
 * Follows the desktop's screen lock over the D-Bus session bus and tells the handler when the
 * state changes. For each known service it subscribes to the change signal and asks for the
 * current state; both answers meet in report(), which drops repeats.
 */
#include "platform/linux/x11/screen_lock_watcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <array>

namespace tavlo {
namespace {

struct LockService {
    const char *service;
    const char *path;
    const char *interface;
};

constexpr std::array kLockServices{
    LockService{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    LockService{"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    LockService{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

} // namespace

SystemScreenLockWatcher::SystemScreenLockWatcher(Handler handler, QObject *parent)
    : QObject(parent), handler_(std::move(handler)) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    for (const auto &lock : kLockServices) {
        // Subscribed before the state is asked for, so a lock in between isn't missed. The empty
        // service name accepts the signal from whichever sender uses this path and interface.
        bus.connect(QString(), QString::fromLatin1(lock.path), QString::fromLatin1(lock.interface),
                    QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool)));
        const auto call = QDBusMessage::createMethodCall(QString::fromLatin1(lock.service), QString::fromLatin1(lock.path),
                                                         QString::fromLatin1(lock.interface), QStringLiteral("GetActive"));
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
            const QDBusPendingReply<bool> reply = *finished;
            // Only a "locked" answer counts: a service that is absent or reports false must not
            // undo the lock another one reported.
            if (reply.isValid() && reply.value()) {
                report(true);
            }
            finished->deleteLater();
        });
    }
}

void SystemScreenLockWatcher::activeChanged(bool active) { report(active); }

void SystemScreenLockWatcher::report(bool locked) {
    // One lock may be announced on several paths; the handler hears of it once.
    if (locked == locked_) {
        return;
    }
    locked_ = locked;
    if (handler_) {
        handler_(locked);
    }
}

} // namespace tavlo
