#pragma once

#include <QObject>

#include <functional>

namespace tavlo {

// Follows the desktop's screen-lock service on the session bus (org.freedesktop.ScreenSaver, and
// GNOME's org.gnome.ScreenSaver): its ActiveChanged signal, and GetActive once at start. Lockers keep
// this true while their password prompt shows, unlike the server's own screen saver, which the first
// key press ends. Main thread (Qt event loop).
class SystemScreenLockWatcher final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(bool locked)>;

    explicit SystemScreenLockWatcher(Handler handler, QObject *parent = nullptr);

    [[nodiscard]] bool isLocked() const { return locked_; }

private Q_SLOTS:
    void activeChanged(bool active);

private:
    void report(bool locked);

    Handler handler_;
    bool locked_ = false;
};

} // namespace tavlo
