#include "platform/qt/window_activation/user_window_activation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace tavlo {

namespace {

// EWMH source indication of a request made on a direct user action (a pager or a taskbar).
constexpr std::uint32_t kSourceUserAction = 2;

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits until the server has handled every request sent before on this connection.
bool sync(xcb_connection_t *connection) {
    return Reply<xcb_get_input_focus_reply_t>(
               xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)) !=
           nullptr;
}

// A connection of its own: the toolkit's connection hands its events to the toolkit's reader, and
// the server tells its time only in an event.
class Connection {
public:
    // The display of the program's windows: the toolkit connected to $DISPLAY too (the program
    // takes no -display argument).
    Connection() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
    ~Connection() { xcb_disconnect(connection_); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    [[nodiscard]] bool isOpen() const { return xcb_connection_has_error(connection_) == 0; }
    [[nodiscard]] xcb_connection_t *get() const { return connection_; }

    [[nodiscard]] xcb_window_t root() const {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int skipped = 0; skipped < screenNumber_ && screens.rem > 0; ++skipped) {
            xcb_screen_next(&screens);
        }
        return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
    }

    [[nodiscard]] xcb_atom_t atom(const char *name) const {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // One WINDOW value of a window's property; none when it has no such property.
    [[nodiscard]] std::optional<xcb_window_t> windowProperty(xcb_window_t window,
                                                             xcb_atom_t property) const {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (!reply || reply->format != 32 ||
            xcb_get_property_value_length(reply.get()) != sizeof(xcb_window_t)) {
            return std::nullopt;
        }
        xcb_window_t value = XCB_WINDOW_NONE;
        std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
        return value;
    }

    // The server's time now: the stamp of a property change of nothing on a window of our own.
    [[nodiscard]] std::optional<xcb_timestamp_t> serverTime() const {
        const xcb_window_t probe = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        const Reply<xcb_generic_error_t> failed(xcb_request_check(
            connection_,
            xcb_create_window_checked(connection_, 0, probe, root(), -1, -1, 1, 1, 0,
                                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                      XCB_CW_EVENT_MASK, &events)));
        if (failed) {
            return std::nullopt;
        }
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        // The event is on its way before the answer to a later request: no wait can hang here.
        std::optional<xcb_timestamp_t> time;
        if (sync(connection_)) {
            while (const Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    const auto *change =
                        reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
                    if (change->window == probe) {
                        time = change->time;
                    }
                }
            }
        }
        xcb_destroy_window(connection_, probe);
        return time;
    }

private:
    int screenNumber_ = 0;
    xcb_connection_t *connection_;
};

} // namespace

void requestActivationByUser(QWidget &widget) {
    auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr || !widget.isWindow() ||
        !widget.isVisible()) {
        return;
    }
    const auto window = static_cast<xcb_window_t>(widget.winId());
    // A window shown just now is mapped by the toolkit's connection; once the server has that
    // request, the window manager reads the map before the activation sent below.
    (void)sync(x11->connection());

    const Connection connection;
    if (!connection.isOpen() || connection.root() == XCB_WINDOW_NONE) {
        return;
    }
    const auto time = connection.serverTime();
    if (!time) {
        return;
    }
    // The toolkit may keep the time on a window of its own, named by the window.
    const auto userTimeWindow =
        connection.windowProperty(window, connection.atom("_NET_WM_USER_TIME_WINDOW"))
            .value_or(window);
    const xcb_timestamp_t userTime = *time;
    xcb_change_property(connection.get(), XCB_PROP_MODE_REPLACE, userTimeWindow,
                        connection.atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &userTime);

    const auto activeWindowAtom = connection.atom("_NET_ACTIVE_WINDOW");
    xcb_client_message_event_t request{};
    static_assert(sizeof request == 32, "X events are 32 bytes");
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = activeWindowAtom;
    request.data.data32[0] = kSourceUserAction;
    request.data.data32[1] = *time;
    request.data.data32[2] =
        connection.windowProperty(connection.root(), activeWindowAtom).value_or(XCB_WINDOW_NONE);
    xcb_send_event(connection.get(), 0, connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&request));
    (void)sync(connection.get());
}

} // namespace tavlo
