#include "platform/linux/dbus/system_accessibility_permission_checker.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <gio/gio.h>

#include <mutex>

namespace tavlo {

namespace {

constexpr int kCallTimeoutMs = 500;
constexpr const char *kBusName = "org.a11y.Bus";
constexpr const char *kBusPath = "/org/a11y/bus";

GVariant *call(GDBusConnection *connection, const char *destination, const char *path, const char *interface,
               const char *method, GVariant *parameters, const GVariantType *replyType) {
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters,
                                                  replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
                                                  &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    return reply;
}

std::optional<bool> checkDisplay() {
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        return std::nullopt;
    }
    int opcode = 0, event = 0, error = 0;
    bool offers = XQueryExtension(display, "XInputExtension", &opcode, &event, &error);
    if (offers) {
        int major = 2, minor = 2;
        offers = XIQueryVersion(display, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 2));
    }
    int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
    offers = offers && XTestQueryExtension(display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor);
    XCloseDisplay(display);
    return offers;
}

} // namespace

struct SystemAccessibilityPermissionChecker::Impl {
    std::function<bool()> isConnectionUp;
    mutable std::mutex mutex;
    mutable GDBusConnection *a11yBus = nullptr; // guarded by mutex
    mutable std::string a11yAddress;            // guarded by mutex
    mutable std::optional<bool> displayAnswer;  // guarded by mutex

    ~Impl() {
        if (a11yBus) {
            g_object_unref(a11yBus);
        }
    }

    static GDBusConnection *sessionBus() {
        GError *error = nullptr;
        GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (error) {
            g_error_free(error);
            return nullptr;
        }
        return bus;
    }
};

SystemAccessibilityPermissionChecker::SystemAccessibilityPermissionChecker(
    std::function<bool()> isConnectionUp)
    : impl_(std::make_unique<Impl>()) {
    impl_->isConnectionUp = std::move(isConnectionUp);
}
SystemAccessibilityPermissionChecker::~SystemAccessibilityPermissionChecker() = default;

std::optional<std::string> SystemAccessibilityPermissionChecker::accessibilityBusAddress() const {
    GDBusConnection *session = Impl::sessionBus();
    if (!session) {
        return std::nullopt;
    }
    std::optional<std::string> address;
    if (GVariant *reply = call(session, kBusName, kBusPath, "org.a11y.Bus", "GetAddress", nullptr,
                               G_VARIANT_TYPE("(s)"))) {
        const gchar *text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        if (text && *text) {
            address = std::string(text);
        }
        g_variant_unref(reply);
    }
    g_object_unref(session);
    return address;
}

bool SystemAccessibilityPermissionChecker::accessibilityBusAnswers() const {
    const auto address = accessibilityBusAddress();
    if (!address) {
        return false;
    }
    const std::lock_guard lock(impl_->mutex);
    if (impl_->a11yBus && (impl_->a11yAddress != *address || g_dbus_connection_is_closed(impl_->a11yBus))) {
        g_object_unref(impl_->a11yBus);
        impl_->a11yBus = nullptr;
    }
    if (!impl_->a11yBus) {
        GError *error = nullptr;
        impl_->a11yBus = g_dbus_connection_new_for_address_sync(
            address->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error) {
            g_error_free(error);
            impl_->a11yBus = nullptr;
            return false;
        }
        impl_->a11yAddress = *address;
    }
    GVariant *reply = call(impl_->a11yBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetId", nullptr, G_VARIANT_TYPE("(s)"));
    if (!reply) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

std::optional<bool> SystemAccessibilityPermissionChecker::isAssistiveTechnologyEnabled() const {
    GDBusConnection *session = Impl::sessionBus();
    if (!session) {
        return std::nullopt;
    }
    std::optional<bool> enabled;
    if (GVariant *reply = call(session, kBusName, kBusPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"))) {
        GVariant *value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            enabled = g_variant_get_boolean(value) != FALSE;
        }
        if (value) {
            g_variant_unref(value);
        }
        g_variant_unref(reply);
    }
    g_object_unref(session);
    return enabled;
}

bool SystemAccessibilityPermissionChecker::displayOffersInputExtensions() const {
    const std::lock_guard lock(impl_->mutex);
    if (!impl_->displayAnswer) {
        impl_->displayAnswer = checkDisplay();
    }
    return impl_->displayAnswer.value_or(false);
}

bool SystemAccessibilityPermissionChecker::isTrusted() const {
    if (impl_->isConnectionUp && !impl_->isConnectionUp()) {
        return false;
    }
    return isAssistiveTechnologyEnabled().value_or(false) && accessibilityBusAnswers() && displayOffersInputExtensions();
}

bool SystemAccessibilityPermissionChecker::setAssistiveTechnologyEnabled(bool enabled) const {
    GDBusConnection *session = Impl::sessionBus();
    if (!session) {
        return false;
    }
    GVariant *reply = call(session, kBusName, kBusPath, "org.freedesktop.DBus.Properties", "Set",
                           g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)),
                           nullptr);
    g_object_unref(session);
    if (!reply) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

} // namespace tavlo
