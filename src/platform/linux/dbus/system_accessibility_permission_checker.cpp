/*
 * Decides whether accessibility access is available by asking the launcher on the session bus, the
 * accessibility bus it names, an optional connection callback and the X display. checkTrust goes
 * through these in a fixed order and reports the first that fails; the other public methods answer
 * single steps or set the enabled flag. The session bus is fetched and released within each call,
 * while the joined accessibility bus and a positive display answer are kept in Impl under its
 * mutex.
 */
#include "platform/linux/dbus/system_accessibility_permission_checker.h"

#include <mutex>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <gio/gio.h>

namespace tavlo {

namespace {

// Applies to each call separately: the address, the enabled flag and GetId in one checkTrust can
// together take close to 1500 ms, besides the time spent connecting.
constexpr int kCallTimeoutMs = 500;
constexpr const char *kBusName = "org.a11y.Bus";
constexpr const char *kBusPath = "/org/a11y/bus";

// Calls to the launcher may start it: the session bus starts it again when it has gone (as every
// accessibility client's first call does), so a launcher that died does not leave trust missing.
GVariant *call(GDBusConnection *connection, const char *destination, const char *path,
               const char *interface, const char *method, GVariant *parameters,
               const GVariantType *replyType) {
    GError *error = nullptr;
    // The call consumes a floating parameters variant, so callers build it inline and never
    // release it, but they own the reply. A reply of another type than replyType is an error too
    // and ends as null.
    GVariant *reply = g_dbus_connection_call_sync(connection, destination, path, interface, method,
                                                  parameters, replyType, G_DBUS_CALL_FLAGS_NONE,
                                                  kCallTimeoutMs, nullptr, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    return reply;
}

// Empty means no display could be opened; false means it opened but lacks XInput 2.2 or XTest.
std::optional<bool> checkDisplay() {
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        return std::nullopt;
    }
    int opcode = 0, event = 0, error = 0;
    bool offers = XQueryExtension(display, "XInputExtension", &opcode, &event, &error);
    if (offers) {
        // Goes in as the version asked for and comes back as the one supported: 2.1 fails on the
        // minor number, 3.0 passes on the major alone.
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
        // "&s" borrows the text from the reply, so it is copied before the reply is released. An
        // empty address counts as none.
        g_variant_get(reply, "(&s)", &text);
        if (text && *text) {
            address = std::string(text);
        }
        g_variant_unref(reply);
    }
    return address;
}

std::optional<bool> readEnabled(GDBusConnection *session) {
    std::optional<bool> enabled;
    if (GVariant *reply =
            call(session, kBusName, kBusPath, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"))) {
        GVariant *value = nullptr;
        // "v" hands over a reference of its own, so value and reply are both released. A value
        // that is not a boolean leaves the result empty, not false.
        g_variant_get(reply, "(v)", &value);
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            enabled = g_variant_get_boolean(value) != FALSE;
        }
        if (value) {
            g_variant_unref(value);
        }
        g_variant_unref(reply);
    }
    return enabled;
}

GDBusConnection *joinBus(const std::string &address) {
    GError *error = nullptr;
    // Opens a private connection, not the shared one g_bus_get_sync gives, so leaveBus may close
    // it without cutting off other users. The message bus flag makes GLib send the Hello a bus
    // expects before other calls.
    GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    return connection;
}

bool busAnswers(GDBusConnection *connection) {
    // The bus itself answers GetId, so a reply proves a full round trip and not merely an open
    // socket.
    GVariant *reply = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"));
    if (!reply) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

void leaveBus(GDBusConnection *connection) {
    // Without a callback the close runs asynchronously: leaving does not wait for it, and its
    // outcome is ignored.
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(connection);
}

} // namespace

struct SystemAccessibilityPermissionChecker::Impl {
    std::function<bool()> isConnectionUp;
    // One check at a time; guards what follows.
    std::mutex mutex;
    // The bus last joined and the address it was joined at: kept only while the launcher still
    // names that address, and asked to answer on every check.
    GDBusConnection *a11yBus = nullptr;
    // Empty whenever a check ends without a joined bus.
    std::string a11yAddress;
    bool displayOffers = false; // learned once true: a display's extensions never go away

    Impl() = default;
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;
    ~Impl() {
        if (a11yBus) {
            leaveBus(a11yBus);
        }
    }

    // The bus the launcher names now answers; the caller holds the mutex.
    bool busAnswersAt(const std::string &address) {
        // When the launcher moves from address A to B, the connection to A is dropped here and B
        // is joined in the same check.
        if (a11yBus && (g_dbus_connection_is_closed(a11yBus) || a11yAddress != address)) {
            leaveBus(a11yBus);
            a11yBus = nullptr;
        }
        if (!a11yBus) {
            a11yBus = joinBus(address);
            a11yAddress = a11yBus ? address : std::string();
        }
        if (!a11yBus) {
            return false;
        }
        // A connection may be open while its bus stays mute. This check fails without a retry;
        // dropping the connection makes the next one join afresh.
        if (!busAnswers(a11yBus)) {
            leaveBus(a11yBus);
            a11yBus = nullptr;
            a11yAddress.clear();
            return false;
        }
        return true;
    }

    // The caller holds the mutex.
    bool displayOffersInputExtensions() {
        // Only a positive answer is kept: after a failure each check opens the display again, so
        // one that appears later is noticed.
        if (!displayOffers) {
            displayOffers = checkDisplay().value_or(false);
        }
        return displayOffers;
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
    // Gives back only this reference; the session connection is shared and must not be closed
    // here.
    g_object_unref(session);
    return address;
}

bool SystemAccessibilityPermissionChecker::accessibilityBusAnswers() const {
    const auto address = accessibilityBusAddress();
    if (!address) {
        return false;
    }
    // Taken after the launcher has answered, so a slow session bus call does not hold up threads
    // waiting for the mutex.
    const std::lock_guard lock(impl_->mutex);
    return impl_->busAnswersAt(*address);
}

std::optional<bool> SystemAccessibilityPermissionChecker::isAssistiveTechnologyEnabled() const {
    GDBusConnection *session = sessionBus();
    if (!session) {
        return std::nullopt;
    }
    const auto enabled = readEnabled(session);
    g_object_unref(session);
    return enabled;
}

bool SystemAccessibilityPermissionChecker::displayOffersInputExtensions() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->displayOffersInputExtensions();
}

bool SystemAccessibilityPermissionChecker::isTrusted() const { return checkTrust().trusted; }

TrustAnswer SystemAccessibilityPermissionChecker::checkTrust() const {
    const auto missing = [](TrustCheck check) { return TrustAnswer{false, check}; };
    GDBusConnection *session = sessionBus();
    if (!session) {
        return missing(TrustCheck::busConnection);
    }
    const auto address = readBusAddress(session);
    // Without an address the answer is busConnection whatever the flag says, so the second call is
    // spared.
    const auto enabled = address ? readEnabled(session) : std::nullopt;
    g_object_unref(session);
    const std::lock_guard lock(impl_->mutex);
    if (!address || !impl_->busAnswersAt(*address)) {
        return missing(TrustCheck::busConnection);
    }
    // An unreadable flag counts as disabled.
    if (!enabled.value_or(false)) {
        return missing(TrustCheck::accessibilityEnabled);
    }
    // No callback counts as connected. It runs with the mutex held, so it must not call back into
    // a method that locks it, such as checkTrust: std::mutex is not recursive.
    if (impl_->isConnectionUp && !impl_->isConnectionUp()) {
        return missing(TrustCheck::registry);
    }
    if (!impl_->displayOffersInputExtensions()) {
        return missing(TrustCheck::inputExtensions);
    }
    return {true, std::nullopt};
}

bool SystemAccessibilityPermissionChecker::setAssistiveTechnologyEnabled(bool enabled) const {
    GDBusConnection *session = sessionBus();
    if (!session) {
        return false;
    }
    // Set returns no value, so no reply type is asked for. True means the call was answered
    // without an error; the flag is not read back.
    GVariant *reply =
        call(session, kBusName, kBusPath, "org.freedesktop.DBus.Properties", "Set",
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
