/*
 * Turns a D-Bus property change signal on the session bus into a call of the stored callback. GLib
 * gets a bare pointer to Impl, which stays at one heap address while the watcher lives, and the
 * destructor unsubscribes before Impl is released.
 */
#include "platform/linux/dbus/assistive_technology_status_watcher.h"

#include <gio/gio.h>

namespace tavlo {

struct AssistiveTechnologyStatusWatcher::Impl {
    std::function<void()> changed;
    GDBusConnection *bus = nullptr;
    guint subscription = 0;

    static void onSignal(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                         const gchar *, GVariant *, gpointer data) {
        auto *impl = static_cast<Impl *>(data);
        if (impl->changed) {
            impl->changed();
        }
    }
};

AssistiveTechnologyStatusWatcher::AssistiveTechnologyStatusWatcher(std::function<void()> changed)
    : impl_(std::make_unique<Impl>()) {
    // Set before subscribing, so the first signal already finds the callback.
    impl_->changed = std::move(changed);
    GError *error = nullptr;
    impl_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
        impl_->bus = nullptr;
        // The subscription stays 0, which isWatching reports as false.
        return;
    }
    // The "org.a11y.Status" argument filters on the signal's first argument, the interface whose
    // properties changed.
    impl_->subscription = g_dbus_connection_signal_subscribe(
        impl_->bus, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged",
        "/org/a11y/bus", "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE, &Impl::onSignal, impl_.get(),
        nullptr);
}

AssistiveTechnologyStatusWatcher::~AssistiveTechnologyStatusWatcher() {
    if (impl_->bus != nullptr) {
        if (impl_->subscription != 0) {
            g_dbus_connection_signal_unsubscribe(impl_->bus, impl_->subscription);
        }
        g_object_unref(impl_->bus);
    }
}

bool AssistiveTechnologyStatusWatcher::isWatching() const { return impl_->subscription != 0; }

} // namespace tavlo
