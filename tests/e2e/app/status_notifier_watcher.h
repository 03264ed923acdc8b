#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace tavlo::e2e {

// Stands in for the desktop's tray host on the session bus (org.kde.StatusNotifierWatcher, with a
// host registered), so that a program's tray icon takes its StatusNotifierItem path on a bare X
// server. Remembers the bus name of every item that registers. Main thread (Qt event loop).
class StatusNotifierWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    // Registers the service; false when the bus refused it.
    bool registerOnSessionBus() {
        auto bus = QDBusConnection::sessionBus();
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                      QDBusConnection::ExportAllProperties) &&
               bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    [[nodiscard]] QStringList registeredItems() const { return items_; }
    [[nodiscard]] bool isHostRegistered() const { return true; }
    [[nodiscard]] int protocolVersion() const { return 0; }
    // The bus names of the items, in registration order.
    [[nodiscard]] const QStringList &services() const { return services_; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message) {
        // Qt registers with its object path and its unique bus name as the sender.
        const auto name = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        const auto path = service.startsWith(QLatin1Char('/')) ? service : QStringLiteral("/StatusNotifierItem");
        services_ << name;
        items_ << name + path;
        Q_EMIT StatusNotifierItemRegistered(name + path);
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
    QStringList services_;
};

} // namespace tavlo::e2e
