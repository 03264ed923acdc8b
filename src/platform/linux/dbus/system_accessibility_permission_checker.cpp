#include "platform/linux/dbus/system_accessibility_permission_checker.h"

#include <mutex>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <gio/gio.h>

#include "accessibility/accessibility_bus_state.h"

namespace tavlo {

namespace {

constexpr int kCallTimeoutMs = 500;
constexpr const char *kBusName = "org.a11y.Bus";
constexpr const char *kBusPath = "/org/a11y/bus";

GVariant *call(GDBusConnection *connection, const char *destination, const char *path,
               const char *interface, const char *method, GVariant *parameters,
               const GVariantType *replyType) {
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        connection, destination, path, interface, method, parameters, replyType,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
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
        offers = XIQueryVersion(display, &major, &minor) == Success &&
                 (major > 2 || (major == 2 && minor >= 2));
    }
    int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
    offers =
        offers && XTestQueryExtension(display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor);
    XCloseDisplay(display);
    return offers;
}

GDBusConnection *sessionBus() {
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    return bus;
}

std::optional<std::string> readBusAddress(GDBusConnection *session) {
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
    return address;
}

// The notices, read on the session connection's own thread as they arrive: no main loop runs them.
struct Notices {
    std::function<void(bool)> enabledChanged;
    std::function<void()> launcherChanged;
};

GDBusMessage *noticeFilter(GDBusConnection *, GDBusMessage *message, gboolean incoming,
                           gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL) {
        return message;
    }
    const auto &notices = *static_cast<Notices *>(data);
    const char *member = g_dbus_message_get_member(message);
    const char *path = g_dbus_message_get_path(message);
    GVariant *body = g_dbus_message_get_body(message);
    if (!member || !path || !body) {
        return message;
    }
    if (g_strcmp0(member, "PropertiesChanged") == 0 && g_strcmp0(path, kBusPath) == 0 &&
        g_variant_is_of_type(body, G_VARIANT_TYPE("(sa{sv}as)"))) {
        const gchar *interface = nullptr;
        GVariant *changed = nullptr;
        g_variant_get(body, "(&s@a{sv}@as)", &interface, &changed, nullptr);
        gboolean enabled = FALSE;
        if (g_strcmp0(interface, "org.a11y.Status") == 0 &&
            g_variant_lookup(changed, "IsEnabled", "b", &enabled)) {
            notices.enabledChanged(enabled != FALSE);
        }
        g_variant_unref(changed);
    } else if (g_strcmp0(member, "NameOwnerChanged") == 0 &&
               g_variant_is_of_type(body, G_VARIANT_TYPE("(sss)"))) {
        const gchar *name = nullptr;
        g_variant_get(body, "(&s&s&s)", &name, nullptr, nullptr);
        if (g_strcmp0(name, kBusName) == 0) {
            notices.launcherChanged();
        }
    }
    return message;
}

bool addMatch(GDBusConnection *session, const char *rule) {
    GVariant *reply = call(session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "AddMatch", g_variant_new("(s)", rule), nullptr);
    if (!reply) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

} // namespace

struct SystemAccessibilityPermissionChecker::Impl final : AccessibilityBusProbing {
    std::function<bool()> isConnectionUp;
    mutable std::mutex mutex;
    GDBusConnection *session = nullptr; // guarded by mutex; held while it carries the notices
    guint filter = 0;                   // guarded by mutex
    GDBusConnection *a11yBus = nullptr; // guarded by mutex
    mutable std::optional<bool> displayAnswer; // guarded by mutex
    AccessibilityBusState state{*this};

    Impl() = default;
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;
    ~Impl() override {
        if (session) {
            g_dbus_connection_remove_filter(session, filter);
            g_object_unref(session);
        }
        if (a11yBus) {
            g_object_unref(a11yBus);
        }
    }

    bool watch(std::function<void(bool)> enabledChanged,
               std::function<void()> launcherChanged) override {
        GDBusConnection *bus = sessionBus();
        if (!bus) {
            return false;
        }
        // The rules are in place before the first read, so no change falls between the two.
        if (!addMatch(bus, "type='signal',interface='org.freedesktop.DBus.Properties',member='"
                           "PropertiesChanged',"
                           "path='/org/a11y/bus',arg0='org.a11y.Status'") ||
            !addMatch(bus, "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',"
                           "arg0='org.a11y.Bus'")) {
            g_object_unref(bus);
            return false;
        }
        auto *notices = new Notices{std::move(enabledChanged), std::move(launcherChanged)};
        const std::lock_guard lock(mutex);
        session = bus;
        // The filter may run once more after its removal; its data goes only when it no longer can.
        filter = g_dbus_connection_add_filter(session, &noticeFilter, notices, [](gpointer data) {
            delete static_cast<Notices *>(data);
        });
        return true;
    }

    std::optional<bool> readEnabled() override {
        GDBusConnection *bus = sessionBus();
        if (!bus) {
            return std::nullopt;
        }
        std::optional<bool> enabled;
        if (GVariant *reply = call(bus, kBusName, kBusPath, "org.freedesktop.DBus.Properties",
                                   "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"),
                                   G_VARIANT_TYPE("(v)"))) {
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
        g_object_unref(bus);
        return enabled;
    }

    bool connectionOpen() override {
        const std::lock_guard lock(mutex);
        return a11yBus && !g_dbus_connection_is_closed(a11yBus);
    }

    bool connect() override {
        GDBusConnection *bus = sessionBus();
        if (!bus) {
            return false;
        }
        const auto address = readBusAddress(bus);
        g_object_unref(bus);
        if (!address) {
            return false;
        }
        GError *error = nullptr;
        GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
            address->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error) {
            g_error_free(error);
            return false;
        }
        GVariant *reply = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"));
        if (!reply) {
            g_object_unref(connection);
            return false;
        }
        g_variant_unref(reply);
        const std::lock_guard lock(mutex);
        if (a11yBus) {
            g_object_unref(a11yBus);
        }
        a11yBus = connection;
        return true;
    }
};

SystemAccessibilityPermissionChecker::SystemAccessibilityPermissionChecker(
    std::function<bool()> isConnectionUp)
    : impl_(std::make_unique<Impl>()) {
    impl_->isConnectionUp = std::move(isConnectionUp);
}
SystemAccessibilityPermissionChecker::~SystemAccessibilityPermissionChecker() = default;

std::optional<std::string> SystemAccessibilityPermissionChecker::accessibilityBusAddress() const {
    GDBusConnection *session = sessionBus();
    if (!session) {
        return std::nullopt;
    }
    auto address = readBusAddress(session);
    g_object_unref(session);
    return address;
}

bool SystemAccessibilityPermissionChecker::accessibilityBusAnswers() const {
    return impl_->state.busAnswers();
}

std::optional<bool> SystemAccessibilityPermissionChecker::isAssistiveTechnologyEnabled() const {
    return impl_->state.enabled();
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
    return isAssistiveTechnologyEnabled().value_or(false) && accessibilityBusAnswers() &&
           displayOffersInputExtensions();
}

bool SystemAccessibilityPermissionChecker::setAssistiveTechnologyEnabled(bool enabled) const {
    GDBusConnection *session = sessionBus();
    if (!session) {
        return false;
    }
    GVariant *reply =
        call(session, kBusName, kBusPath, "org.freedesktop.DBus.Properties", "Set",
             g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)),
             nullptr);
    g_object_unref(session);
    if (!reply) {
        return false;
    }
    g_variant_unref(reply);
    impl_->state.enabledSet(enabled);
    return true;
}

} // namespace tavlo
