#include "platform/linux/atspi/atspi_accessibility.h"

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <unistd.h>

#include "accessibility/application_lookup_misses.h"
#include "accessibility/application_pixels.h"
#include "accessibility/own_key_grab_flicker.h"
#include "accessibility/process_ancestry.h"
#include "accessibility/sandbox_identity.h"
#include "accessibility/sandbox_launch.h"
#include "foundation/process_handle.h"
#include "foundation/text.h"
#include "platform/linux/atspi/chromium_selection_offsets.h"
#include "platform/linux/atspi/padded_astral_text.h"

namespace tavlo {

namespace {

using Seconds = AccessibilitySeconds;

constexpr int kMaximumAncestorWalk = 8;
// WebKitGTK's filler that embeds a page holds the page's tree alone.
constexpr gint kMaximumEmbeddingChildren = 2;
// A sandboxed page tells nothing of its caret: while a field of one is observed, its caret is read
// this often, and a move is told as the caret events of other applications tell it.
constexpr auto kQuietCaretPoll = std::chrono::milliseconds{40};
// Answers from other applications are untrusted: a claimed size beyond these is not read at all.
constexpr gint kMaximumTextLength = 4'000'000;
constexpr gint kMaximumApplications = 512;
// Top-level elements of one application read when the frontmost window is matched by its looks.
constexpr gint kMaximumTopLevelElements = 32;
constexpr auto kWalkReadTimeout = std::chrono::milliseconds{20};
// A call whose effect is read back right after it needs no long wait for its answer.
constexpr auto kUnansweredCallTimeout = std::chrono::milliseconds{20};
constexpr auto kFirstWalkBackoff = std::chrono::milliseconds{1000};
constexpr auto kLongestWalkBackoff = std::chrono::milliseconds{16000};
// A window whose top-level element matches it at no scale is measured again after this long: a
// window just mapped or resized is reported at its old size for a moment.
constexpr auto kUnmatchedWindowRemeasure = std::chrono::milliseconds{250};

// An owned GObject reference.
template <class T> class GRef {
public:
    GRef() = default;
    explicit GRef(T *adopted) : p_(adopted) {}
    GRef(const GRef &other) : p_(other.p_) {
        if (p_) {
            g_object_ref(p_);
        }
    }
    GRef(GRef &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    GRef &operator=(GRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~GRef() {
        if (p_) {
            g_object_unref(p_);
        }
    }
    [[nodiscard]] T *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T *p_ = nullptr;
};

// A GError slot that frees what it holds.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot &) = delete;
    ErrorSlot &operator=(const ErrorSlot &) = delete;
    ~ErrorSlot() { clear(); }
    GError **out() {
        clear();
        return &error_;
    }
    [[nodiscard]] bool failed() const { return error_ != nullptr; }
    [[nodiscard]] std::string message() const {
        return error_ && error_->message ? error_->message : "";
    }

private:
    void clear() {
        if (error_) {
            g_error_free(error_);
            error_ = nullptr;
        }
    }
    GError *error_ = nullptr;
};

std::optional<std::string> takeString(gchar *text) {
    if (!text) {
        return std::nullopt;
    }
    std::string out(text);
    g_free(text);
    return out;
}

std::string busName(AtspiAccessible *accessible) {
    const auto *object = reinterpret_cast<AtspiObject *>(accessible);
    return object && object->app && object->app->bus_name ? object->app->bus_name : "";
}

std::string objectPath(AtspiAccessible *accessible) {
    const auto *object = reinterpret_cast<AtspiObject *>(accessible);
    return object && object->path ? object->path : "";
}

// A call the application did not answer in time, as libatspi ("timeout from dbind") or D-Bus
// ("NoReply", "Timeout") words it: no refusal, the application may still act on it.
bool unanswered(const std::string &message) {
    return message.find("imeout") != std::string::npos ||
           message.find("NoReply") != std::string::npos;
}

// libatspi's timeout is one for the whole process: the value last set, so that a call made with a
// timeout of its own can give the caller's back. Main thread only.
std::chrono::milliseconds currentTimeout =
    std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultMessagingTimeout);

void setTimeout(std::chrono::milliseconds timeout) {
    currentTimeout = timeout;
    const auto ms = static_cast<gint>(std::max<std::int64_t>(1, timeout.count()));
    atspi_set_timeout(ms, ms);
}

// A timeout for the calls of a scope; the one in force before comes back at its end (a bounded
// read of 20 ms that looks up an application's windows keeps its 20 ms for what follows).
class ScopedTimeout {
public:
    explicit ScopedTimeout(std::chrono::milliseconds timeout) : previous_(currentTimeout) {
        setTimeout(timeout);
    }
    ~ScopedTimeout() { setTimeout(previous_); }
    ScopedTimeout(const ScopedTimeout &) = delete;
    ScopedTimeout &operator=(const ScopedTimeout &) = delete;

private:
    std::chrono::milliseconds previous_;
};

struct States {
    GRef<AtspiStateSet> set;
    [[nodiscard]] bool has(AtspiStateType state) const {
        return set && atspi_state_set_contains(set.get(), state);
    }
};

States statesOf(AtspiAccessible *accessible) {
    return {GRef<AtspiStateSet>(atspi_accessible_get_state_set(accessible))};
}

// The long-established role names the rules are written in.
std::string axRole(AtspiRole role, const States &states) {
    switch (role) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_TERMINAL:
        if (!states.has(ATSPI_STATE_EDITABLE)) {
            return "AXStaticText";
        }
        return states.has(ATSPI_STATE_MULTI_LINE) || role == ATSPI_ROLE_DOCUMENT_TEXT
                   ? "AXTextArea"
                   : "AXTextField";
    case ATSPI_ROLE_PASSWORD_TEXT:
        return "AXTextField";
    case ATSPI_ROLE_COMBO_BOX:
        return "AXComboBox";
    case ATSPI_ROLE_APPLICATION:
        return "AXApplication";
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return "AXButton";
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
        return "AXImage";
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
        return "AXMenuButton";
    case ATSPI_ROLE_CHECK_BOX:
        return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON:
        return "AXRadioButton";
    case ATSPI_ROLE_SLIDER:
        return "AXSlider";
    case ATSPI_ROLE_SCROLL_BAR:
        return "AXScrollBar";
    case ATSPI_ROLE_SCROLL_PANE:
        return "AXScrollArea";
    case ATSPI_ROLE_LINK:
        return "AXLink";
    case ATSPI_ROLE_MENU_BAR:
        return "AXMenuBar";
    case ATSPI_ROLE_MENU:
        return "AXMenu";
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
        return "AXMenuItem";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_HEADING:
        return "AXStaticText";
    case ATSPI_ROLE_PAGE_TAB_LIST:
        return "AXTabGroup";
    case ATSPI_ROLE_PAGE_TAB:
        return "AXTab";
    case ATSPI_ROLE_SPIN_BUTTON:
        return "AXIncrementor";
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
        return "AXTable";
    case ATSPI_ROLE_TREE:
        return "AXOutline";
    case ATSPI_ROLE_TABLE_ROW:
        return "AXRow";
    case ATSPI_ROLE_TABLE_CELL:
        return "AXCell";
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
        return "AXColumn";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
        return "AXList";
    case ATSPI_ROLE_TOOL_BAR:
        return "AXToolbar";
    case ATSPI_ROLE_SPLIT_PANE:
    case ATSPI_ROLE_SEPARATOR:
        return "AXSplitter";
    case ATSPI_ROLE_PROGRESS_BAR:
        return "AXProgressIndicator";
    case ATSPI_ROLE_DOCUMENT_WEB:
        return states.has(ATSPI_STATE_EDITABLE) ? "AXTextArea" : "AXWebArea";
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return "AXWindow";
    default:
        break;
    }
    return "AXGroup";
}

} // namespace

// --- Shared state: the focus cache, toolkit units and observer registrations.

struct AtspiAccessibility::Impl : std::enable_shared_from_this<AtspiAccessibility::Impl> {
    // paddedUtf16: UTF-16 offsets, told as characters with a padding after each pair
    // (padded_astral_text.h); its texts are read without the padding.
    enum class Unit { utf16, codePoints, paddedUtf16 };

    struct Registration {
        std::uint64_t id;
        std::string bus;
        std::string path; // empty: every focus change of the application
        bool focusChanges;
        NotificationCallback callback;
        GRef<AtspiAccessible> element;
        gint polledCaret = -1; // where a quiet page's caret was last seen
    };

    // Whether libatspi's connection and the registry behind it are alive. Cleared when the registry
    // leaves the bus or the bus itself goes, set again once a fresh connection answers. Read by any
    // thread (the trust check), written on the main thread.
    std::atomic<bool> connected{false};
    const LogicalPixelMapping *pixels = nullptr; // none: device pixels are taken as logical ones
    DBusConnection *watchedBus = nullptr;        // the connection the loss filter sits on
    guint reconnectTimer = 0;
    int reconnectCount = 0;
    bool busGone = false;
    Signal<> busGoneSignal;
    std::string joinedAddress; // what the launcher announced when the bus was joined
    AtspiEventListener *listener = nullptr;
    std::map<std::string, GRef<AtspiAccessible>> focusCache; // by bus name
    std::function<std::optional<std::chrono::nanoseconds>()> sinceOwnKeyGrab;
    std::function<std::optional<std::uint64_t>()> keyboardFocusWindow;
    // The top-level window that had the keyboard when each cached focus was taken, by bus name.
    std::map<std::string, std::optional<std::uint64_t>> focusWindow;

    [[nodiscard]] std::optional<std::uint64_t> currentKeyboardWindow() const {
        return keyboardFocusWindow ? keyboardFocusWindow() : std::nullopt;
    }
    // The focus events keep the cache true, so the poll answers from it without a call. A window of
    // the application that was activated or deactivated may have taken the focus without a word:
    // then the cached element's state is read once before it is trusted again.
    std::set<std::string> unverifiedFocus; // by bus name
    // GTK 4 announces no focus for the field its window opens with, and a walk of an application
    // still starting on a busy machine may run out of its budget before it reaches that field
    // (gnome-text-editor's is the 97th element; walks found it 8 s late). The element whose caret
    // moved last while nothing was known of its application's focus, by bus name: the user typing
    // there tells the focus.
    std::map<std::string, GRef<AtspiAccessible>> caretCandidate;
    // Each application's element by process, as found among the desktop's children; an entry goes
    // when its connection leaves the bus.
    std::map<std::int32_t, GRef<AtspiAccessible>> applicationByProcess;
    std::map<std::string, std::int32_t> processByBus;
    // Applications found by the frontmost window rather than by their connection's process: the
    // process they were found for, by bus name.
    std::map<std::string, std::int32_t> windowMatchByBus;
    AtspiAccessibility::FrontmostWindowReader frontmostWindow;
    AtspiAccessibility::FrontmostGeometryReader frontmostGeometry;
    // Applications found by what the frontmost window shows now (its looks, or which connection of
    // its sandbox is active), by the process they were found for: the finding holds while that
    // window stays the frontmost one.
    struct LookMatch {
        GRef<AtspiAccessible> application;
        std::uint64_t window = 0;
        // Found by the sandbox: the window's process that claimed it, which must still run.
        std::shared_ptr<const ProcessHandle> claimant;
    };
    std::map<std::int32_t, LookMatch> lookMatchByProcess;
    // Applications found by the sandbox instance their connection's process and the window's
    // process share, by the window's process: each finding holds while both processes that made it
    // run, never for a process that took the number of one of them.
    struct SandboxMatch {
        GRef<AtspiAccessible> application;
        std::shared_ptr<const ProcessHandle> window;
    };
    std::map<std::int32_t, SandboxMatch> sandboxMatchByProcess;
    // Each connection's process, held from when it was first asked about, and the sandbox it claims
    // to run in, by bus name (a connection keeps its process).
    struct ConnectionProcess {
        std::shared_ptr<const ProcessHandle> handle;
        std::optional<SandboxIdentity> sandbox;
    };
    std::map<std::string, ConnectionProcess> connectionByBus;
    // Each application's own pixels with the window geometry they were found against, by bus name;
    // none found: its rectangles are taken for device pixels until it is measured again.
    struct KnownPixels {
        WindowGeometry window;
        std::optional<ApplicationPixels> pixels;
        std::chrono::steady_clock::time_point measured;
    };
    std::map<std::string, KnownPixels> applicationPixelsByBus;
    std::map<std::string, ToolkitUnits> toolkitUnitsByBus;
    // Whether a web page's element reports device pixels (pageInDevicePixels), by bus name and path.
    std::map<std::string, bool> pageInDevicePixelsByElement;
    // Processes the desktop's applications did not include when last walked. The focus poll asks
    // for the frontmost one twice a second; it is looked for again once a window was activated, an
    // application not looked up before sent an event, the registry's children changed, or the miss
    // ran out (a second at first, longer when it keeps missing). The last is what finds an
    // application whose window took the focus before it joined the desktop: it says nothing
    // afterwards, and the registry's news of it is an event signal, which libatspi's filter (ahead
    // of ours) takes for itself and applies to its list of the desktop's children only on a later
    // turn.
    ApplicationLookupMisses processesNotOnDesktop;
    int desktopWalkCount = 0;
    // Told by text beyond the basic plane: per element, re-decided whenever a reading disagrees; an
    // application's last answer is the guess for its elements that have not told yet.
    std::map<std::string, Unit> unitByElement; // by bus name and path
    std::map<std::string, Unit> unitByBus;
    // Each application's toolkit ("Chromium", "Gecko", "Qt", "gtk"...), by bus name, asked once: it
    // decides how offsets are counted and which writes count.
    std::map<std::string, std::string> toolkitByBus;
    // Where each element's text window last started (see `readWindow`), by bus name and path.
    std::map<std::string, gint> windowStartByElement;
    std::vector<Registration> registrations;
    std::uint64_t nextRegistration = 0;

    // An application with nothing focused would be walked on every focus poll: after a fruitless
    // walk the next waits, twice as long each time, until a focus event of the application arrives
    // or one of its windows is activated.
    struct WalkBackoff {
        std::chrono::steady_clock::time_point nextWalk;
        std::chrono::milliseconds delay{0};
    };
    std::map<std::string, WalkBackoff> walkBackoff; // by bus name
    std::uint64_t focusEvents = 0;
    int walkCount = 0;
    int lookupReadCount = 0;

    static void onEvent(AtspiEvent *event, void *self) {
        static_cast<Impl *>(self)->handleEvent(event);
    }

    void handleEvent(AtspiEvent *event) {
        if (!event || !event->type || !event->source) {
            return;
        }
        const std::string_view type(event->type);
        const auto bus = busName(event->source);
        const auto path = objectPath(event->source);
        if (embeddingByBus.contains(bus)) {
            embeddedBusesHeard.insert(bus);
        }
        // An application not looked up yet speaks: it may be the one a lookup missed while it was
        // still joining the desktop.
        if (!processesNotOnDesktop.empty() && !processByBus.contains(bus)) {
            processesNotOnDesktop.forgetAll();
        }
        std::vector<NotificationCallback> callbacks;
        std::vector<NotificationCallback> focusCallbacks;
        if (type.starts_with("window:")) {
            if (type.starts_with("window:activate")) {
                processesNotOnDesktop.forgetAll();
                // The user came back to the application: what it holds now is looked for at once,
                // whether or not its field announces the focus again.
                walkBackoff.erase(bus);
            }
            if (focusCache.contains(bus)) {
                unverifiedFocus.insert(bus);
            }
            return;
        }
        if (type.starts_with("object:state-changed:focused")) {
            if (event->detail1 == 1 && isFlickerAbove(bus, event->source)) {
                return;
            }
            // Qt 5 item views announce focus on their current cell whenever it changes, even while
            // the focus is elsewhere (Kate's document list, as a document opens): an element that
            // does not call itself focused when asked has not taken the focus. The read may handle
            // later events first; one of those decides then.
            if (event->detail1 == 1) {
                const auto before = ++focusEvents;
                if (!statesOf(event->source).has(ATSPI_STATE_FOCUSED) || focusEvents != before) {
                    return;
                }
            }
            if (event->detail1 == 1) {
                g_object_ref(event->source);
                focusCache[bus] = GRef<AtspiAccessible>(event->source);
                focusWindow[bus] = currentKeyboardWindow();
                unverifiedFocus.erase(bus);
                caretCandidate.erase(bus);
                walkBackoff.erase(bus);
                // A page's focus is its browser's.
                const auto embedding = embeddingByBus.find(bus);
                const auto owner =
                    embedding != embeddingByBus.end() ? embedding->second.application : bus;
                for (const auto &r : registrations) {
                    if (r.focusChanges && (r.bus == bus || r.bus == owner)) {
                        callbacks.push_back(r.callback);
                    }
                }
            } else if (const auto found = focusCache.find(bus);
                       found != focusCache.end() && objectPath(found->second.get()) == path) {
                // Qt's bridge sends the last focused element a loss along with every focus event,
                // the bogus ones above included: the element's own state decides.
                const auto element = found->second;
                const bool stillFocused = statesOf(element.get()).has(ATSPI_STATE_FOCUSED);
                if (const auto still = focusCache.find(bus); !stillFocused &&
                                                             still != focusCache.end() &&
                                                             still->second.get() == element.get()) {
                    focusCache.erase(still);
                }
            }
        } else if (type.starts_with("object:text-caret-moved") ||
                   type.starts_with("object:text-selection-changed")) {
            // Nothing known of the application's focus: the element the caret moves in may be it.
            // It is checked when the focus is next looked for; the application's focus observer,
            // if any, hears of it now.
            if (type.starts_with("object:text-caret-moved") && !focusCache.contains(bus)) {
                g_object_ref(event->source);
                caretCandidate[bus] = GRef<AtspiAccessible>(event->source);
                for (const auto &r : registrations) {
                    if (r.focusChanges && r.bus == bus) {
                        focusCallbacks.push_back(r.callback);
                    }
                }
            }
            for (const auto &r : registrations) {
                if (!r.focusChanges && r.bus == bus && r.path == path) {
                    callbacks.push_back(r.callback);
                }
            }
        }
        const auto notification = type.starts_with("object:state-changed")
                                      ? kAXFocusedUIElementChangedNotification
                                      : kAXSelectedTextChangedNotification;
        // Called after the scan: a callback may drop its own registration.
        for (const auto &callback : focusCallbacks) {
            callback(kAXFocusedUIElementChangedNotification);
        }
        for (const auto &callback : callbacks) {
            callback(notification);
        }
    }

    // Gecko reports the FocusOut/FocusIn of a key grab (ours, while the picker shows) as focus on a
    // panel of the browser window and back, within a few tens of milliseconds; LibreOffice as focus
    // on its root pane, for good; Qt 5 item views as focus on their current cell whenever it changes,
    // grab or not. The field keeps its focused state meanwhile. A focus event on anything that
    // takes no text, while a field of the same application still says it is focused, keeps the
    // field when it comes soon after such a grab (or is such a cell) and the keyboard is still in
    // the field's window: a real move away clears the field's state, a move to another field is
    // taken at once, and so is one to a control of another window of the application, whose field
    // may go on saying it is focused.
    bool isFlickerAbove(const std::string &bus, AtspiAccessible *gained) {
        const auto cached = focusCache.find(bus);
        if (cached == focusCache.end() || cached->second.get() == gained) {
            return false;
        }
        const auto field = cached->second;
        const auto fieldStates = statesOf(field.get());
        FocusEventAtField event;
        event.fieldFocused = fieldStates.has(ATSPI_STATE_FOCUSED);
        event.fieldEditable = fieldStates.has(ATSPI_STATE_EDITABLE);
        event.gainedEditable = statesOf(gained).has(ATSPI_STATE_EDITABLE);
        ErrorSlot roleError;
        const auto role = atspi_accessible_get_role(gained, roleError.out());
        event.gainedIsItemCell = role == ATSPI_ROLE_TABLE_CELL || role == ATSPI_ROLE_LIST_ITEM ||
                                 role == ATSPI_ROLE_TREE_ITEM;
        if (!sinceOwnKeyGrab) {
            // Nothing tells of the grabs: every such event is taken for one.
            return event.fieldFocused && event.fieldEditable && !event.gainedEditable;
        }
        event.sinceOwnKeyGrab = sinceOwnKeyGrab();
        // The window is the X server's: Gecko reports the grab as focus on a panel that its
        // accessible tree places under another top-level element than the page, while the grab
        // leaves the keyboard in the browser window.
        return isOwnKeyGrabFlicker(event, [&] {
            const auto recorded = focusWindow.find(bus);
            return recorded != focusWindow.end() && recorded->second &&
                   recorded->second == currentKeyboardWindow();
        });
    }

    std::optional<std::int32_t> processOf(AtspiAccessible *application) {
        const auto bus = busName(application);
        if (const auto found = processByBus.find(bus); found != processByBus.end()) {
            return found->second;
        }
        ErrorSlot error;
        const auto pid = atspi_accessible_get_process_id(application, error.out());
        if (error.failed() || pid == 0) {
            return std::nullopt;
        }
        processByBus[bus] = static_cast<std::int32_t>(pid);
        return static_cast<std::int32_t>(pid);
    }

    // The application's focused element, on its own connection or on one it embeds.
    GRef<AtspiAccessible> focusedIn(AtspiAccessible *application);
    // The focused element of the application's own tree, as its events, a caret move or a walk
    // tell it.
    GRef<AtspiAccessible> ownFocusIn(AtspiAccessible *application);
    // `own`, or the page's field below it when it is a web view that holds the focus.
    GRef<AtspiAccessible> ownOrPageBelow(const GRef<AtspiAccessible> &own,
                                         AtspiAccessible *application);

    // Connections whose trees an application embeds in its own (WebKitGTK's page processes, each
    // behind its sandbox's bus proxy), by the connection's bus name, learned by walks of the
    // application. A sandboxed page sends no events through its proxy: its focus is read back
    // on each lookup, and looked for by a walk from where the application embeds it.
    struct Embedding {
        std::string application; // bus name
        GRef<AtspiAccessible> applicationElement;
        GRef<AtspiAccessible> entry; // the first element of the embedded tree on the way
    };
    std::map<std::string, Embedding> embeddingByBus;
    // The path of the application's last focused element known to be no web view, by bus name.
    std::map<std::string, std::string> noWebViewByBus;
    // Whether a connection's process is the application's or one it started, by connection and
    // application bus name.
    std::map<std::pair<std::string, std::string>, bool> inProcessTreeByConnection;
    // Embedded connections that sent an event: a page outside a sandbox tells its caret moves. The
    // caret of a page field observed on any other is polled while it is observed.
    std::set<std::string> embeddedBusesHeard;
    guint caretPollTimer = 0;
    void pollQuietCarets();
    static gboolean onCaretPollTimer(gpointer self);
    struct FocusWalk {
        GRef<AtspiAccessible> found; // focused and editable, on any connection walked
        // Where `found`'s embedded tree was entered; none on the application's own connection.
        GRef<AtspiAccessible> entry;
        GRef<AtspiAccessible> firstFocused; // of the application's own connection
    };
    // A bounded breadth-first walk from `root` in the application's tree, into the trees it
    // embeds from processes of its own.
    FocusWalk walkForFocus(AtspiAccessible *root, AtspiAccessible *application);
    bool embedsConnection(const std::string &connection, AtspiAccessible *entry,
                          AtspiAccessible *application);
    GRef<AtspiAccessible> embeddedFocusIn(AtspiAccessible *application);
    // The next walk keyed `key` waits, twice as long as the last time.
    void backOff(const std::string &key);

    // Everything known about an application whose connection left the bus.
    void forgetApplication(const std::string &bus) {
        focusCache.erase(bus);
        focusWindow.erase(bus);
        unverifiedFocus.erase(bus);
        caretCandidate.erase(bus);
        walkBackoff.erase(bus);
        unitByBus.erase(bus);
        toolkitByBus.erase(bus);
        if (const auto process = processByBus.find(bus); process != processByBus.end()) {
            applicationByProcess.erase(process->second);
            processByBus.erase(process);
        }
        if (const auto matched = windowMatchByBus.find(bus); matched != windowMatchByBus.end()) {
            applicationByProcess.erase(matched->second);
            windowMatchByBus.erase(matched);
        }
        std::erase_if(lookMatchByProcess,
                      [&](const auto &entry) { return busName(entry.second.application.get()) == bus; });
        std::erase_if(sandboxMatchByProcess, [&](const auto &entry) {
            return busName(entry.second.application.get()) == bus;
        });
        connectionByBus.erase(bus);
        std::erase_if(walkBackoff,
                      [&](const auto &entry) { return entry.first.starts_with(bus + '\n'); });
        embeddedBusesHeard.erase(bus);
        noWebViewByBus.erase(bus);
        embeddingByBus.erase(bus);
        std::erase_if(embeddingByBus,
                      [&](const auto &entry) { return entry.second.application == bus; });
        std::erase_if(inProcessTreeByConnection, [&](const auto &entry) {
            return entry.first.first == bus || entry.first.second == bus;
        });
        applicationPixelsByBus.erase(bus);
        toolkitUnitsByBus.erase(bus);
        std::erase_if(unitByElement,
                      [&](const auto &entry) { return entry.first.starts_with(bus + '\n'); });
        std::erase_if(pageInDevicePixelsByElement,
                      [&](const auto &entry) { return entry.first.starts_with(bus + '\n'); });
    }

    // The process of an application's connection, held, with the sandbox it claims; none once it
    // has ended. It is held only while the bus still shows the connection with that process right
    // after: the connection then outlived the opening, so the number had not passed to another
    // process.
    [[nodiscard]] const ConnectionProcess *
    connectionProcessOf(AtspiAccessible *application, std::optional<std::int32_t> process) {
        const auto bus = busName(application);
        if (auto known = connectionByBus.find(bus); known != connectionByBus.end()) {
            if (known->second.handle && known->second.handle->isRunning()) {
                return &known->second;
            }
            connectionByBus.erase(known);
            return nullptr;
        }
        if (!process) {
            return nullptr;
        }
        auto handle = ProcessHandle::open(*process);
        ErrorSlot error;
        if (!handle ||
            atspi_accessible_get_process_id(application, error.out()) !=
                static_cast<guint>(*process) ||
            error.failed()) {
            return nullptr;
        }
        ConnectionProcess connection{std::make_shared<const ProcessHandle>(std::move(*handle)),
                                     std::nullopt};
        connection.sandbox = readSandboxIdentity(*connection.handle);
        return &(connectionByBus[bus] = std::move(connection));
    }

    [[nodiscard]] std::optional<SandboxIdentity> sandboxOf(AtspiAccessible *application,
                                                           std::optional<std::int32_t> process) {
        const auto *connection = connectionProcessOf(application, process);
        return connection ? connection->sandbox : std::nullopt;
    }

    // Whether an application's connection comes from the frontmost window's sandbox launch.
    [[nodiscard]] bool launchedWithWindow(const FrontmostWindowFacts &window,
                                          AtspiAccessible *application,
                                          std::optional<std::int32_t> process) {
        const auto *connection = connectionProcessOf(application, process);
        return connection && window.client && window.client->isRunning() &&
               launchedTogether(window.lineage, readProcessLineage(*connection->handle),
                                readProcessLineage(static_cast<std::int32_t>(::getpid())));
    }

    // A finding by the sandbox, while the processes that made it run.
    [[nodiscard]] bool stillClaimed(const SandboxMatch &match) {
        const auto connection = connectionByBus.find(busName(match.application.get()));
        return match.window && match.window->isRunning() && connection != connectionByBus.end() &&
               connection->second.handle && connection->second.handle->isRunning();
    }

    // Where the geometry cannot tell: GTK 4 calls itself "GTK" (GTK 3 "gtk").
    [[nodiscard]] ToolkitUnits toolkitUnitsOf(AtspiAccessible *application, const std::string &bus) {
        if (const auto known = toolkitUnitsByBus.find(bus); known != toolkitUnitsByBus.end()) {
            return known->second;
        }
        ErrorSlot error;
        const auto toolkit = takeString(atspi_accessible_get_toolkit_name(application, error.out()));
        if (error.failed() || !toolkit) {
            return {};
        }
        const ToolkitUnits units{*toolkit == "GTK", *toolkit == "Chromium"};
        toolkitUnitsByBus[bus] = units;
        return units;
    }

    // The process whose window shows the application: the one it was matched with, else its
    // connection's.
    [[nodiscard]] std::optional<std::int32_t> windowProcessOf(AtspiAccessible *element,
                                                              const std::string &bus) {
        if (const auto embedding = embeddingByBus.find(bus); embedding != embeddingByBus.end()) {
            const auto application = embedding->second;
            return windowProcessOf(application.applicationElement.get(), application.application);
        }
        if (const auto matched = windowMatchByBus.find(bus); matched != windowMatchByBus.end()) {
            return matched->second;
        }
        if (const auto process = processByBus.find(bus); process != processByBus.end()) {
            return process->second;
        }
        ErrorSlot error;
        const GRef<AtspiAccessible> application(atspi_accessible_get_application(element, error.out()));
        return application ? processOf(application.get()) : std::nullopt;
    }

    // The pixels of the element's application, found anew against its window whenever that
    // window is frontmost and has moved or changed since; the last ones found otherwise.
    std::optional<KnownPixels> pixelsOf(AtspiAccessible *element, const std::string &bus);
    // Whether the element, on a web page, reports device pixels although its application's window
    // does not (Chromium scaled).
    bool pageInDevicePixels(AtspiAccessible *element, const std::string &bus, const std::string &key,
                            const KnownPixels &known);

    // An application's top-level elements as the window match reads them (device pixels).
    std::vector<AccessibleWindowFacts> windowsOf(AtspiAccessible *application);

    // Joins the bus: libatspi, the event listener, and a filter that hears the registry leave.
    bool connect();
    // Leaves it: the listener and the filter go, libatspi stays for whoever else uses it.
    void disconnect();
    // After a loss: the listener registered anew with the (new) registry, everything learned
    // through the old one forgotten. False while the registry does not answer, or for good when the
    // bus is gone.
    bool reconnect();
    void forget();
    bool registryAnswers();
    [[nodiscard]] static std::optional<std::string> announcedAddress();
    void registerListener();
    void deregisterListener();
    [[nodiscard]] bool isQuietPage(const std::string &bus) const {
        return embeddingByBus.contains(bus) && !embeddedBusesHeard.contains(bus);
    }
    void connectionLost();
    static DBusHandlerResult onBusMessage(DBusConnection *connection, DBusMessage *message,
                                          void *self);
    static gboolean onReconnectTimer(gpointer self);
};

namespace {

using Impl = AtspiAccessibility::Impl;

// Text reads per keystroke must not grow with the field: a window around the caret is read instead
// of the whole text. Before the caret it holds the detection's look-back with room for a long
// trigger.
constexpr gint kWindowBeforeCaret = 512;
constexpr gint kWindowAfterCaret = 128;
// The window keeps its start while the caret stays within this of where that start put it. Offsets
// of a code-point toolkit map through the window, and a start that followed every edit would shift
// them by one whenever it crossed a character beyond the basic plane: between the calls of one
// write the caret moves by a trigger's length, and the delete would land a character late.
constexpr gint kWindowAnchorSlack = 64;
constexpr std::size_t kMaximumAnchoredElements = 64;

// A window of an element's text around its caret, and the offset mapping it allows. UTF-16 offsets
// of a code-point toolkit are exact inside the window and shifted one to one outside it, so every
// offset the logic works with (all near the caret) maps back to the same character.
struct TextWindow {
    Impl::Unit unit = Impl::Unit::utf16;
    gint count = 0; // the element's character count, native units
    gint caret = -1;
    gint start = 0; // native bounds of the window
    gint end = 0;
    std::string text;
    std::u32string points;

    [[nodiscard]] std::int64_t toUtf16(gint native) const {
        native = std::clamp<gint>(native, 0, count);
        if (unit != Impl::Unit::codePoints || native <= start) {
            return native;
        }
        std::int64_t utf16 = start;
        gint at = start;
        for (const auto point : points) {
            if (at >= native || at >= end) {
                break;
            }
            utf16 += point > 0xFFFF ? 2 : 1;
            ++at;
        }
        return utf16 + (native - at);
    }
    [[nodiscard]] gint toNative(std::int64_t utf16) const {
        if (unit != Impl::Unit::codePoints || utf16 <= start) {
            return static_cast<gint>(std::clamp<std::int64_t>(utf16, 0, count));
        }
        std::int64_t at16 = start;
        gint at = start;
        for (const auto point : points) {
            if (at >= end) {
                break;
            }
            const auto width = point > 0xFFFF ? 2 : 1;
            if (at16 + width > utf16) {
                return at;
            }
            at16 += width;
            ++at;
        }
        return static_cast<gint>(std::clamp<std::int64_t>(at + (utf16 - at16), 0, count));
    }
    [[nodiscard]] std::int64_t utf16Count() const { return toUtf16(count); }
};

class AtspiElement final : public AccessibilityElement {
public:
    AtspiElement(std::shared_ptr<Impl> impl, GRef<AtspiAccessible> accessible, bool isApplication)
        : impl_(std::move(impl)), accessible_(std::move(accessible)), isApplication_(isApplication),
          bus_(busName(accessible_.get())), path_(objectPath(accessible_.get())) {}

    [[nodiscard]] AtspiAccessible *accessible() const { return accessible_.get(); }
    [[nodiscard]] const std::string &bus() const { return bus_; }
    [[nodiscard]] const std::string &path() const { return path_; }

    bool isSame(const AccessibilityElement &other) const override {
        const auto *element = dynamic_cast<const AtspiElement *>(&other);
        return element && element->bus_ == bus_ && element->path_ == path_;
    }
    std::size_t identityHash() const override {
        return std::hash<std::string>{}(bus_ + '\n' + path_);
    }
    bool setMessagingTimeout(Seconds timeout) override {
        setTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
        return true;
    }

    std::optional<std::string> stringAttribute(std::string_view name) const override {
        ErrorSlot error;
        if (name == "AXRole") {
            const auto role = atspi_accessible_get_role(accessible(), error.out());
            if (error.failed()) {
                return std::nullopt;
            }
            return axRole(role, statesOf(accessible()));
        }
        if (name == "AXSubrole") {
            if (isSecure()) {
                return std::string("AXSecureTextField");
            }
            return std::nullopt;
        }
        if (name == "AXTitle") {
            return nonEmpty(takeString(atspi_accessible_get_name(accessible(), error.out())));
        }
        if (name == "AXDescription") {
            return nonEmpty(
                takeString(atspi_accessible_get_description(accessible(), error.out())));
        }
        if (name == "AXDOMIdentifier") {
            return objectAttribute("id");
        }
        return std::nullopt;
    }

    AccessibilityElementRef elementAttribute(std::string_view name) const override {
        if (name == "AXEditableAncestor" || name == "AXHighestEditableAncestor") {
            const bool highest = name == "AXHighestEditableAncestor";
            GRef<AtspiAccessible> found;
            g_object_ref(accessible());
            GRef<AtspiAccessible> current(accessible());
            for (int level = 0; level <= kMaximumAncestorWalk && current; ++level) {
                if (statesOf(current.get()).has(ATSPI_STATE_EDITABLE)) {
                    found = current;
                    if (!highest) {
                        break;
                    }
                }
                ErrorSlot error;
                current =
                    GRef<AtspiAccessible>(atspi_accessible_get_parent(current.get(), error.out()));
            }
            return found ? wrap(found) : nullptr;
        }
        return nullptr;
    }

    std::optional<std::set<std::string>> attributeNames() const override {
        std::set<std::string> names{"AXRole", "AXTitle", "AXDescription", "AXParent", "AXChildren"};
        if (GRef<AtspiComponent>(atspi_accessible_get_component_iface(accessible()))) {
            names.insert({"AXPosition", "AXSize"});
        }
        if (GRef<AtspiText>(atspi_accessible_get_text_iface(accessible()))) {
            names.insert({"AXValue", "AXSelectedTextRange", "AXNumberOfCharacters",
                          "AXStringForRange", "AXBoundsForRange"});
        }
        if (objectAttribute("tag")) {
            // Web content: judged by its editable ancestor.
            names.insert({"AXDOMIdentifier", "AXDOMClassList", "AXEditableAncestor"});
        }
        return names;
    }

    std::optional<bool> isAttributeSettable(std::string_view name) const override {
        if (name == "AXSelectedTextRange") {
            return GRef<AtspiText>(atspi_accessible_get_text_iface(accessible())) && !isSecure();
        }
        if (name != "AXValue" && name != "AXSelectedText") {
            return false;
        }
        if (name == "AXSelectedText" && toolkit() == "Gecko") {
            // Gecko answers the bus's insert and delete with success and changes nothing: only keys
            // edit its fields.
            return false;
        }
        const bool editable =
            GRef<AtspiEditableText>(atspi_accessible_get_editable_text_iface(accessible())) &&
            statesOf(accessible()).has(ATSPI_STATE_EDITABLE);
        return editable && !isSecure();
    }

    std::optional<std::string> value() const override { return readWholeText(); }

    void beginSharedTextReads() const override { ++sharing_; }
    void endSharedTextReads() const override {
        if (sharing_ > 0 && --sharing_ == 0) {
            forgetSharedReads();
        }
    }

    std::optional<TextRange> selectedTextRange() const override { return selection().range; }

    std::optional<std::int64_t> unplacedSelectionCaret() const override {
        return selection().unplacedCaret;
    }

    std::optional<ScreenRect> frame() const override {
        const GRef<AtspiComponent> component(atspi_accessible_get_component_iface(accessible()));
        if (!component) {
            return std::nullopt;
        }
        const auto units = readingUnits();
        ErrorSlot error;
        return takeRect(
            atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()),
            units);
    }

    AccessibilityElementRef parent() const override {
        ErrorSlot error;
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(accessible(), error.out()));
        return parent ? wrap(parent) : nullptr;
    }

    std::optional<std::string> url() const override {
        const GRef<AtspiDocument> document(atspi_accessible_get_document_iface(accessible()));
        if (!document) {
            return std::nullopt;
        }
        for (const char *key : {"DocURL", "URI"}) {
            ErrorSlot error;
            auto value = nonEmpty(takeString(atspi_document_get_document_attribute_value(
                document.get(), const_cast<gchar *>(key), error.out())));
            if (value) {
                return value;
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> string(TextRange range) const override {
        const auto window = readWindow();
        if (!window || range.location < 0 || range.length < 0) {
            return std::nullopt;
        }
        // Offsets from another application are checked before any text is asked for.
        const auto size = window->utf16Count();
        if (range.location > size || range.length > size - range.location) {
            return std::nullopt;
        }
        const auto start = window->toNative(range.location);
        const auto end = window->toNative(range.location + range.length);
        if (start >= window->start && end <= window->end) {
            const auto from = static_cast<std::size_t>(start - window->start);
            const auto length = static_cast<std::size_t>(end - start);
            // The application may change its text between telling its length and giving the
            // window: a window shorter than its bounds says nothing sure.
            if (window->unit == Impl::Unit::codePoints) {
                if (from + length > window->points.size()) {
                    return std::nullopt;
                }
                return fromCodePoints(std::u32string_view(window->points).substr(from, length));
            }
            const auto units = toUtf16(window->text);
            if (from + length > units.size()) {
                return std::nullopt;
            }
            return fromUtf16(std::u16string_view(units).substr(from, length));
        }
        if (end - start > kMaximumTextLength) {
            return std::nullopt;
        }
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        ErrorSlot error;
        auto content = takeString(atspi_text_get_text(text.get(), start, end, error.out()));
        if (error.failed() || !content || !isValidUtf8(*content)) {
            return std::nullopt;
        }
        if (window->unit == Impl::Unit::paddedUtf16) {
            return fromCodePoints(withoutAstralPadding(codePoints(*content), start == 0).points);
        }
        return content;
    }

    std::optional<ScreenRect> bounds(TextRange range) const override {
        const auto window = readWindow();
        if (!window || range.location < 0 || range.length < 0) {
            return std::nullopt;
        }
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        const auto start = window->toNative(range.location);
        const auto end = window->toNative(range.location + range.length);
        const auto units = readingUnits();
        ErrorSlot error;
        if (range.length <= 1 || end - start <= 1) {
            auto rect = takeRect(atspi_text_get_character_extents(text.get(), start,
                                                                  units.coordinates, error.out()),
                                 units);
            if (rect && range.length == 0) {
                rect->width = 0;
            }
            return rect;
        }
        return takeRect(atspi_text_get_range_extents(text.get(), start, end, units.coordinates,
                                                     error.out()),
                        units);
    }

    // Lines are the text's own lines (the bus has no query for wrapped lines), counted within the
    // window around the caret: the line holding the caret is what is asked for, and a field of any
    // size costs the same. Line numbers are meant for `range(line)` only.
    std::optional<std::int64_t> line(std::int64_t index) const override {
        const auto window = readWindow();
        if (!window || index < window->toUtf16(window->start) ||
            index > window->toUtf16(window->end)) {
            return std::nullopt;
        }
        const auto units = toUtf16(windowText(*window));
        const auto end = static_cast<std::size_t>(index - window->toUtf16(window->start));
        std::int64_t lineNumber = 0;
        for (std::size_t i = 0; i < std::min(end, units.size()); ++i) {
            lineNumber += units[i] == u'\n' ? 1 : 0;
        }
        return lineNumber;
    }

    std::optional<TextRange> range(std::int64_t lineNumber) const override {
        const auto window = readWindow();
        if (!window || lineNumber < 0) {
            return std::nullopt;
        }
        const auto units = toUtf16(windowText(*window));
        const auto base = window->toUtf16(window->start);
        std::int64_t current = 0;
        std::int64_t start = 0;
        const auto size = static_cast<std::int64_t>(units.size());
        for (std::int64_t i = 0; i <= size; ++i) {
            if (i == size || units[static_cast<std::size_t>(i)] == u'\n') {
                if (current == lineNumber) {
                    return TextRange{base + start, i - start};
                }
                ++current;
                start = i + 1;
            }
        }
        return std::nullopt;
    }

    AccessibilityErrorCode roleReadError() const override {
        ErrorSlot error;
        (void)atspi_accessible_get_role(accessible(), error.out());
        if (error.failed()) {
            const auto message = error.message();
            const bool gone = message.find("UnknownObject") != std::string::npos ||
                              message.find("ServiceUnknown") != std::string::npos ||
                              message.find("NameHasNoOwner") != std::string::npos ||
                              message.find("not exist") != std::string::npos;
            return gone ? kAXErrorInvalidUIElement : kAXErrorCannotComplete;
        }
        return statesOf(accessible()).has(ATSPI_STATE_DEFUNCT) ? kAXErrorInvalidUIElement
                                                               : kAXErrorSuccess;
    }

    Expected<AccessibilityElementRef, AccessibilityErrorCode> focusedUIElement() const override {
        if (!isApplication_) {
            return makeUnexpected(kAXErrorAttributeUnsupported);
        }
        const auto focused = impl_->focusedIn(accessible());
        return focused ? wrap(focused) : AccessibilityElementRef{};
    }

    // Chromium joins the bus with only its application and empty frames, and builds the tree of its
    // pages once a client asks an object for its relations. The relation set is read, not the
    // attributes, which libatspi may answer from its cache without asking the application. The
    // effect lasts for the process and its later windows; other toolkits answer it as a plain read.
    AccessibilityErrorCode setBooleanAttribute(std::string_view name) override {
        if (!isApplication_ ||
            (name != "AXManualAccessibility" && name != "AXEnhancedUserInterface")) {
            return kAXErrorAttributeUnsupported;
        }
        ErrorSlot error;
        GArray *relations = atspi_accessible_get_relation_set(accessible(), error.out());
        if (relations) {
            for (guint i = 0; i < relations->len; ++i) {
                g_object_unref(g_array_index(relations, AtspiRelation *, i));
            }
            g_array_free(relations, TRUE);
        }
        if (!error.failed()) {
            return kAXErrorSuccess;
        }
        return unanswered(error.message()) ? kAXErrorCannotComplete : kAXErrorFailure;
    }

    std::optional<std::string> toolkitName() const override {
        if (!isApplication_) {
            return std::nullopt;
        }
        ErrorSlot error;
        auto toolkit = takeString(atspi_accessible_get_toolkit_name(accessible(), error.out()));
        return error.failed() ? std::nullopt : toolkit;
    }

    bool isExpanded() const override { return statesOf(accessible()).has(ATSPI_STATE_EXPANDED); }

    std::vector<AccessibilityElementRef> ownedElements() const override {
        std::vector<AccessibilityElementRef> owned;
        ErrorSlot error;
        GArray *relations = atspi_accessible_get_relation_set(accessible(), error.out());
        if (!relations) {
            return owned;
        }
        for (guint i = 0; i < relations->len; ++i) {
            auto *relation = g_array_index(relations, AtspiRelation *, i);
            if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_CONTROLLER_FOR) {
                for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
                    if (GRef<AtspiAccessible> target(atspi_relation_get_target(relation, t));
                        target) {
                        owned.push_back(wrap(target));
                    }
                }
            }
            g_object_unref(relation);
        }
        g_array_free(relations, TRUE);
        return owned;
    }

    // Text edits for insertion: offsets arrive in UTF-16 units and go out in the toolkit's unit. Qt
    // takes an insert's length in UTF-16 units and pads or cuts the text to it (garbage otherwise),
    // GTK takes bytes. Password fields are never edited.
    AccessibilityErrorCode setSelectedTextRange(TextRange range) override {
        const auto snapshot = readWindow();
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        if (!snapshot || !text || range.location < 0 || range.length < 0) {
            return kAXErrorFailure;
        }
        const auto start = static_cast<gint>(snapshot->toNative(range.location));
        const auto end = static_cast<gint>(snapshot->toNative(range.location + range.length));
        forgetSharedReads();
        ErrorSlot error;
        gboolean done = FALSE;
        if (start == end) {
            // Some editors (KTextEditor) move the caret and keep the selection: it goes as well,
            // before the caret is set. Chromium applies both later and collapses a removed
            // selection onto its moving end: removed after the caret, a selection made by
            // Shift+Left would put the caret back before it.
            ErrorSlot countError;
            if (atspi_text_get_n_selections(text.get(), countError.out()) > 0 &&
                !countError.failed()) {
                ErrorSlot removeError;
                (void)atspi_text_remove_selection(text.get(), 0, removeError.out());
            }
            done = atspi_text_set_caret_offset(text.get(), start, error.out());
        } else if (atspi_text_get_n_selections(text.get(), error.out()) > 0 && !error.failed()) {
            done = atspi_text_set_selection(text.get(), 0, start, end, error.out());
        } else {
            // GTK refuses to set a selection where none exists; adding one works. GTK 4 applies an
            // added selection but never answers the call: it gets a short wait, and the selection
            // read back decides (the application handles the read after the call). A busy
            // application (Thunderbird under load) answers neither in time and applies the
            // selection later: no answer is no refusal, and the caller's reading decides.
            {
                const ScopedTimeout shortWait(kUnansweredCallTimeout);
                done = atspi_text_add_selection(text.get(), start, end, error.out());
            }
            if (!done || error.failed()) {
                const bool unansweredAdd = error.failed() && unanswered(error.message());
                ErrorSlot readError;
                AtspiRange *selected = atspi_text_get_selection(text.get(), 0, readError.out());
                const bool applied = selected && !readError.failed() &&
                                     selected->start_offset == start && selected->end_offset == end;
                if (selected) {
                    g_free(selected);
                }
                if (applied) {
                    return kAXErrorSuccess;
                }
                return unansweredAdd ? kAXErrorCannotComplete : kAXErrorFailure;
            }
        }
        return done && !error.failed() ? kAXErrorSuccess : kAXErrorFailure;
    }

    AccessibilityErrorCode insertText(std::int64_t location, std::string_view inserted) override {
        const auto snapshot = readWindow();
        const GRef<AtspiEditableText> editable(
            atspi_accessible_get_editable_text_iface(accessible()));
        if (!snapshot || !editable || location < 0 || !isValidUtf8(inserted)) {
            return kAXErrorFailure;
        }
        // A length in the wrong unit inserts garbage into a Qt field: unknown, nothing is written.
        const auto kit = toolkit();
        if (!kit) {
            return kAXErrorFailure;
        }
        const bool qt = kit->starts_with("Qt");
        const auto length = qt ? utf16Length(inserted) : inserted.size();
        const std::string owned(inserted);
        forgetSharedReads();
        ErrorSlot error;
        const auto done = atspi_editable_text_insert_text(
            editable.get(), static_cast<gint>(snapshot->toNative(location)), owned.c_str(),
            static_cast<gint>(length), error.out());
        if (done && !error.failed()) {
            return kAXErrorSuccess;
        }
        // No answer in time ("timeout from dbind") is no refusal: the application may still apply
        // the insert.
        return error.failed() && unanswered(error.message()) ? kAXErrorCannotComplete
                                                             : kAXErrorFailure;
    }

    AccessibilityErrorCode deleteText(TextRange range) override {
        const auto snapshot = readWindow();
        const GRef<AtspiEditableText> editable(
            atspi_accessible_get_editable_text_iface(accessible()));
        if (!snapshot || !editable || range.location < 0 || range.length < 0) {
            return kAXErrorFailure;
        }
        forgetSharedReads();
        ErrorSlot error;
        const auto done = atspi_editable_text_delete_text(
            editable.get(), static_cast<gint>(snapshot->toNative(range.location)),
            static_cast<gint>(snapshot->toNative(range.location + range.length)), error.out());
        return done && !error.failed() ? kAXErrorSuccess : kAXErrorFailure;
    }

protected:
    std::vector<AccessibilityElementRef> readChildren(std::int64_t limit) const override {
        std::vector<AccessibilityElementRef> children;
        ErrorSlot error;
        const auto count = atspi_accessible_get_child_count(accessible(), error.out());
        if (error.failed() || count <= 0) {
            return children;
        }
        // One at a time up to the limit: a hostile application may claim any count.
        const auto wanted = std::min<std::int64_t>(count, limit);
        for (std::int64_t i = 0; i < wanted; ++i) {
            GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(
                accessible(), static_cast<gint>(i), error.out()));
            if (error.failed() || !child) {
                return {};
            }
            children.push_back(wrap(child));
        }
        return children;
    }

private:
    static std::optional<std::string> nonEmpty(std::optional<std::string> text) {
        return text && !text->empty() ? text : std::nullopt;
    }

    // How this element's rectangles are asked for and what they count: the application's own
    // pixels (none: device pixels), and positions on the screen or, for a toolkit that has no
    // screen coordinates for text, in its window.
    struct ReadingUnits {
        std::optional<ApplicationPixels> pixels;
        AtspiCoordType coordinates = ATSPI_COORD_TYPE_SCREEN;
    };

    [[nodiscard]] ReadingUnits readingUnits() const {
        const auto known = impl_->pixelsOf(accessible(), bus_);
        if (!known || !known->pixels) {
            return {};
        }
        ReadingUnits units{known->pixels, known->pixels->windowRelative ? ATSPI_COORD_TYPE_WINDOW
                                                                         : ATSPI_COORD_TYPE_SCREEN};
        if (impl_->pageInDevicePixels(accessible(), bus_, elementKey(), *known)) {
            units.pixels.reset();
        }
        return units;
    }

    // Applications report their own pixels; everything past this adapter counts the program's
    // logical ones, by way of the device's.
    [[nodiscard]] std::optional<ScreenRect> takeRect(AtspiRect *rect, const ReadingUnits &units) const {
        if (!rect) {
            return std::nullopt;
        }
        const ScreenRect out{static_cast<double>(rect->x), static_cast<double>(rect->y),
                             static_cast<double>(rect->width), static_cast<double>(rect->height)};
        g_free(rect);
        const auto device = units.pixels ? units.pixels->toDevice(out) : out;
        return impl_->pixels != nullptr ? impl_->pixels->toLogical(device) : device;
    }

    [[nodiscard]] AccessibilityElementRef wrap(const GRef<AtspiAccessible> &accessible) const {
        return std::make_shared<AtspiElement>(impl_, accessible, false);
    }

    [[nodiscard]] bool isSecure() const {
        ErrorSlot error;
        return atspi_accessible_get_role(accessible(), error.out()) == ATSPI_ROLE_PASSWORD_TEXT &&
               !error.failed();
    }

    [[nodiscard]] std::optional<std::string> objectAttribute(const char *key) const {
        ErrorSlot error;
        GHashTable *attributes = atspi_accessible_get_attributes(accessible(), error.out());
        if (!attributes) {
            return std::nullopt;
        }
        std::optional<std::string> value;
        if (const auto *found = static_cast<const gchar *>(g_hash_table_lookup(attributes, key));
            found) {
            value = std::string(found);
        }
        g_hash_table_unref(attributes);
        return value;
    }

    // The element's whole text, for the rare reader that needs it (never per keystroke); password
    // fields never answer.
    [[nodiscard]] std::optional<std::string> readWholeText() const {
        if (isSecure()) {
            return std::nullopt;
        }
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        if (!text) {
            return std::nullopt;
        }
        ErrorSlot error;
        const auto count = atspi_text_get_character_count(text.get(), error.out());
        if (error.failed() || count < 0 || count > kMaximumTextLength) {
            return std::nullopt;
        }
        auto content = takeString(atspi_text_get_text(text.get(), 0, -1, error.out()));
        if (error.failed() || !content || !isValidUtf8(*content)) {
            return std::nullopt;
        }
        if (knownUnit() == Impl::Unit::paddedUtf16) {
            return fromCodePoints(withoutAstralPadding(codePoints(*content), true).points);
        }
        return content;
    }

    // The unit this element, or else its application, was last seen to count in.
    [[nodiscard]] std::optional<Impl::Unit> knownUnit() const {
        if (const auto known = impl_->unitByElement.find(elementKey());
            known != impl_->unitByElement.end()) {
            return known->second;
        }
        if (const auto guess = impl_->unitByBus.find(bus_); guess != impl_->unitByBus.end()) {
            return guess->second;
        }
        return std::nullopt;
    }

    [[nodiscard]] std::string elementKey() const { return bus_ + '\n' + path_; }

    // The selection as read once: its range, or else the caret of one that cannot be placed.
    struct SelectionReading {
        std::optional<TextRange> range;
        std::optional<std::int64_t> unplacedCaret;
    };

    [[nodiscard]] SelectionReading selection() const {
        return sharedRead(sharedSelection_, [this] { return readSelection(); });
    }

    [[nodiscard]] SelectionReading readSelection() const {
        const auto window = readWindow();
        if (!window || window->caret < 0) {
            return {};
        }
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        ErrorSlot error;
        if (atspi_text_get_n_selections(text.get(), error.out()) > 0 && !error.failed()) {
            if (AtspiRange *range = atspi_text_get_selection(text.get(), 0, error.out()); range) {
                auto first = std::min(range->start_offset, range->end_offset);
                auto last = std::max(range->start_offset, range->end_offset);
                g_free(range);
                // Chromium reports selections recounted (see `chromiumSelectionEnd`).
                const bool recounted = toolkit() == "Chromium";
                if (recounted && !chromiumPlacesSelection(first, last)) {
                    // Only its caret is known, which Chromium counts right.
                    return {std::nullopt, window->toUtf16(window->caret)};
                }
                if (recounted) {
                    // The true ends follow from the text before them, read from its start.
                    ErrorSlot leadingError;
                    const auto leading =
                        takeString(atspi_text_get_text(text.get(), 0, last, leadingError.out()));
                    if (leadingError.failed() || !leading || !isValidUtf8(*leading)) {
                        return {};
                    }
                    const auto points = codePoints(*leading);
                    first = static_cast<gint>(chromiumSelectionEnd(points, first));
                    last = static_cast<gint>(chromiumSelectionEnd(points, last));
                }
                const auto start = window->toUtf16(first);
                const auto end = window->toUtf16(last);
                if (end > start) {
                    return {TextRange{start, end - start}, std::nullopt};
                }
            }
        }
        return {TextRange{window->toUtf16(window->caret), 0}, std::nullopt};
    }

    // The application's toolkit; none while it cannot be read.
    [[nodiscard]] std::optional<std::string> toolkit() const {
        auto &known = impl_->toolkitByBus;
        if (const auto found = known.find(bus_); found != known.end()) {
            return found->second;
        }
        // The toolkit's name is a property of the application object only.
        ErrorSlot error;
        const GRef<AtspiAccessible> application(
            atspi_accessible_get_application(accessible(), error.out()));
        if (!application || error.failed()) {
            return std::nullopt;
        }
        auto name = takeString(atspi_accessible_get_toolkit_name(application.get(), error.out()));
        if (error.failed() || !name) {
            return std::nullopt;
        }
        known[bus_] = *name;
        return name;
    }

    [[nodiscard]] static std::string windowText(const TextWindow &window) {
        return window.unit == Impl::Unit::codePoints ? fromCodePoints(window.points) : window.text;
    }

    // The caret and the text around it, at most kWindowBeforeCaret + kWindowAfterCaret characters
    // whatever the field holds; password fields never answer. The window's own text tells the unit
    // whenever it holds a character beyond the basic plane: its length matches the asked range in
    // one unit only.
    [[nodiscard]] std::optional<TextWindow> readWindow() const {
        return sharedRead(sharedWindow_, [this] { return readFreshWindow(); });
    }

    // Within shared reads, the first reading stands for all that follow.
    template <typename Value, typename Read>
    Value sharedRead(std::optional<Value> &shared, Read read) const {
        if (sharing_ > 0 && shared) {
            return *shared;
        }
        auto value = read();
        if (sharing_ > 0) {
            shared = value;
        }
        return value;
    }

    void forgetSharedReads() const {
        sharedWindow_.reset();
        sharedSelection_.reset();
    }

    [[nodiscard]] std::optional<TextWindow> readFreshWindow() const {
        if (isSecure()) {
            return std::nullopt;
        }
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        if (!text) {
            return std::nullopt;
        }
        ErrorSlot error;
        TextWindow window;
        window.count = atspi_text_get_character_count(text.get(), error.out());
        if (error.failed() || window.count < 0 || window.count > kMaximumTextLength) {
            return std::nullopt;
        }
        window.caret = atspi_text_get_caret_offset(text.get(), error.out());
        if (error.failed() || window.caret > window.count) {
            window.caret = -1;
        }
        const auto centre = std::max<gint>(window.caret, 0);
        window.start = std::max<gint>(0, centre - kWindowBeforeCaret);
        const auto key = elementKey();
        auto &anchors = impl_->windowStartByElement;
        if (const auto anchored = anchors.find(key);
            anchored != anchors.end() && anchored->second >= window.start - kWindowAnchorSlack &&
            anchored->second <= window.start + kWindowAnchorSlack && anchored->second <= centre) {
            window.start = anchored->second;
        } else {
            if (anchors.size() >= kMaximumAnchoredElements) {
                anchors.clear();
            }
            anchors[key] = window.start;
        }
        window.end = std::min<gint>(window.count, centre + kWindowAfterCaret);
        auto content =
            takeString(atspi_text_get_text(text.get(), window.start, window.end, error.out()));
        if (error.failed() || !content || !isValidUtf8(*content)) {
            return std::nullopt;
        }
        window.text = std::move(*content);
        window.points = codePoints(window.text);
        const auto unitsLength = utf16Length(window.text);
        const auto asked = static_cast<std::size_t>(window.end - window.start);
        std::optional<Impl::Unit> told;
        if (unitsLength != window.points.size()) {
            if (isAstralPadded(window.points, asked, window.end == window.count)) {
                told = Impl::Unit::paddedUtf16;
            } else if (unitsLength == asked) {
                told = Impl::Unit::utf16;
            } else if (window.points.size() == asked) {
                told = Impl::Unit::codePoints;
            }
        }
        if (told) {
            // Elements come and go with every field the user visits: the table is kept small.
            if (impl_->unitByElement.size() >= kMaximumAnchoredElements) {
                impl_->unitByElement.clear();
            }
            impl_->unitByElement[key] = *told;
            impl_->unitByBus[bus_] = *told;
            window.unit = *told;
        } else if (const auto known = knownUnit()) {
            window.unit = *known;
        }
        if (window.unit == Impl::Unit::paddedUtf16) {
            // Bounds that cut a pair move inside it, so the window holds whole characters.
            auto unpadded = withoutAstralPadding(window.points, window.start == 0);
            if (unpadded.startedInsidePair) {
                ++window.start;
            }
            if (unpadded.endsInsidePair && window.end < window.count) {
                unpadded.points.pop_back();
                --window.end;
            }
            window.points = std::move(unpadded.points);
            window.text = fromCodePoints(window.points);
        }
        return window;
    }

    std::shared_ptr<Impl> impl_;
    GRef<AtspiAccessible> accessible_;
    bool isApplication_;
    std::string bus_;
    std::string path_;
    // Shared reads (see `beginSharedTextReads`): the first answer of each kind stands until an
    // edit.
    mutable int sharing_ = 0;
    mutable std::optional<std::optional<TextWindow>> sharedWindow_;
    mutable std::optional<SelectionReading> sharedSelection_;
};

class Observation final : public AccessibilityObservationToken {
public:
    Observation(std::weak_ptr<Impl> impl, std::uint64_t id) : impl_(std::move(impl)), id_(id) {}
    ~Observation() override {
        if (const auto impl = impl_.lock()) {
            std::erase_if(impl->registrations,
                          [this](const Impl::Registration &r) { return r.id == id_; });
        }
    }

private:
    std::weak_ptr<Impl> impl_;
    std::uint64_t id_;
};

} // namespace

GRef<AtspiAccessible> AtspiAccessibility::Impl::focusedIn(AtspiAccessible *application) {
    auto own = ownFocusIn(application);
    const auto bus = busName(application);
    if (std::none_of(embeddingByBus.begin(), embeddingByBus.end(),
                     [&](const auto &entry) { return entry.second.application == bus; })) {
        return own ? ownOrPageBelow(own, application) : own;
    }
    // A browser: its own field (the address bar) while it has the focus, else the page's.
    if (own && busName(own.get()) == bus && statesOf(own.get()).has(ATSPI_STATE_EDITABLE)) {
        return own;
    }
    auto page = embeddedFocusIn(application);
    return page ? page : own;
}

GRef<AtspiAccessible> AtspiAccessibility::Impl::ownOrPageBelow(const GRef<AtspiAccessible> &own,
                                                               AtspiAccessible *application) {
    const auto bus = busName(application);
    const auto path = objectPath(own.get());
    // Asked once per focused element, so that quiet focus polls ask the bus nothing.
    if (busName(own.get()) != bus || noWebViewByBus[bus] == path) {
        return own;
    }
    ErrorSlot error;
    if (atspi_accessible_get_role(own.get(), error.out()) != ATSPI_ROLE_FILLER) {
        noWebViewByBus[bus] = path;
        return own;
    }
    // A web view whose focus event came before its page was ever walked: its page is looked for
    // below it, not on every lookup.
    const auto key = bus + "\nbelow " + path;
    if (const auto backoff = walkBackoff.find(key);
        backoff != walkBackoff.end() &&
        std::chrono::steady_clock::now() < backoff->second.nextWalk) {
        return own;
    }
    const auto walk = walkForFocus(own.get(), application);
    if (walk.found && busName(walk.found.get()) != bus) {
        focusCache[busName(walk.found.get())] = walk.found;
        walkBackoff.erase(key);
        return walk.found;
    }
    backOff(key);
    return own;
}

GRef<AtspiAccessible> AtspiAccessibility::Impl::ownFocusIn(AtspiAccessible *application) {
    const auto bus = busName(application);
    if (const auto cached = focusCache.find(bus); cached != focusCache.end()) {
        if (!unverifiedFocus.contains(bus)) {
            return cached->second;
        }
        // Every bus call dispatches the events that arrived meanwhile, and a focus event changes
        // the cache: the element is held on its own, never an iterator across the call.
        const auto element = cached->second;
        ++lookupReadCount;
        const bool focused = statesOf(element.get()).has(ATSPI_STATE_FOCUSED);
        if (const auto still = focusCache.find(bus);
            still != focusCache.end() && still->second.get() == element.get()) {
            unverifiedFocus.erase(bus);
            if (focused) {
                return element;
            }
            focusCache.erase(still);
        } else if (focused) {
            return element;
        }
    }
    if (const auto candidate = caretCandidate.find(bus); candidate != caretCandidate.end()) {
        const auto element = candidate->second;
        caretCandidate.erase(candidate);
        ++lookupReadCount;
        const auto states = statesOf(element.get());
        if (states.has(ATSPI_STATE_FOCUSED) && states.has(ATSPI_STATE_EDITABLE) &&
            !focusCache.contains(bus)) {
            focusCache[bus] = element;
            focusWindow[bus] = currentKeyboardWindow();
            walkBackoff.erase(bus);
            return element;
        }
    }
    // Nothing known: a bounded breadth-first walk for the focused element, unless the last one
    // found nothing moments ago.
    const auto now = std::chrono::steady_clock::now();
    if (const auto backoff = walkBackoff.find(bus);
        backoff != walkBackoff.end() && now < backoff->second.nextWalk) {
        return {};
    }
    auto walk = walkForFocus(application, application);
    auto found = walk.found;
    if (found && busName(found.get()) != bus) {
        // A page's field: kept for its own connection, which may tell nothing of its focus later.
        // The application's own focus is what the walk saw of it; while it saw none the page
        // holds the focus, and the application is walked again only once it tells of a focus,
        // is activated, or a long pause ran out.
        focusCache[busName(found.get())] = found;
        found = walk.firstFocused;
        if (!found) {
            walkBackoff[bus] = {now + kLongestWalkBackoff, kLongestWalkBackoff};
            return {};
        }
    } else if (!found) {
        found = walk.firstFocused;
    }
    if (found) {
        focusCache[bus] = found;
        focusWindow[bus] = currentKeyboardWindow();
        unverifiedFocus.erase(bus);
        walkBackoff.erase(bus);
    } else {
        backOff(bus);
    }
    return found;
}

void AtspiAccessibility::Impl::backOff(const std::string &key) {
    auto &backoff = walkBackoff[key];
    backoff.delay = std::min(backoff.delay.count() == 0 ? kFirstWalkBackoff : backoff.delay * 2,
                             kLongestWalkBackoff);
    backoff.nextWalk = std::chrono::steady_clock::now() + backoff.delay;
}

bool AtspiAccessibility::Impl::embedsConnection(const std::string &connection,
                                                AtspiAccessible *entry,
                                                AtspiAccessible *application) {
    const auto bus = busName(application);
    const auto key = std::pair(connection, bus);
    if (const auto known = inProcessTreeByConnection.find(key);
        known != inProcessTreeByConnection.end()) {
        return known->second;
    }
    const auto applicationProcess = processOf(application);
    ErrorSlot error;
    const auto process = atspi_accessible_get_process_id(entry, error.out());
    const bool accepted = applicationProcess && !error.failed() && process > 0 &&
                          isInProcessTree(static_cast<std::int32_t>(process), *applicationProcess);
    inProcessTreeByConnection[key] = accepted;
    return accepted;
}

AtspiAccessibility::Impl::FocusWalk
AtspiAccessibility::Impl::walkForFocus(AtspiAccessible *root, AtspiAccessible *application) {
    ++walkCount;
    const auto bus = busName(application);
    const auto deadline = std::chrono::steady_clock::now() + kWalkBudget;
    const auto callerTimeout = currentTimeout;
    setTimeout(kWalkReadTimeout);
    struct Step {
        GRef<AtspiAccessible> node;
        GRef<AtspiAccessible> entry; // the first element of an embedded connection on the way
        bool entered = false;        // the node's connection is not its parent's
    };
    g_object_ref(root);
    std::deque<Step> queue;
    queue.push_back({GRef<AtspiAccessible>(root), {}, true});
    int visited = 0;
    FocusWalk walk;
    while (!queue.empty() && visited < kWalkLimit && std::chrono::steady_clock::now() < deadline) {
        auto step = std::move(queue.front());
        queue.pop_front();
        ++visited;
        AtspiAccessible *node = step.node.get();
        const auto states = statesOf(node);
        if (node != application && states.has(ATSPI_STATE_FOCUSED)) {
            // Qt 5 calls the current tab of every tab bar focused as well: a tab bar above the
            // editor is reached first. A focused editable element wins; the first focused one of
            // the application's own is the answer only when the walk finds none.
            if (states.has(ATSPI_STATE_EDITABLE)) {
                walk.found = step.node;
                walk.entry = step.entry;
                break;
            }
            if (!walk.firstFocused && !step.entry) {
                walk.firstFocused = step.node;
            }
        }
        if (states.has(ATSPI_STATE_MANAGES_DESCENDANTS)) {
            continue;
        }
        // Lists and tables that manage their descendants may hold thousands of rows. GTK 4 marks
        // no container below the window as showing, only as visible: a subtree is left out only
        // when it is neither. WebKitGTK embeds each page's tree, which lives on the page process's
        // own connection, below fillers that say neither: of a small hidden filler only children
        // on another connection are walked, and the embedded tree's first elements are walked
        // whatever they say.
        const bool hidden = !states.has(ATSPI_STATE_SHOWING) && !states.has(ATSPI_STATE_VISIBLE);
        bool embeddedOnly = false;
        if (hidden && !step.entered && node != root) {
            ErrorSlot roleError;
            if (atspi_accessible_get_role(node, roleError.out()) != ATSPI_ROLE_FILLER) {
                continue;
            }
            embeddedOnly = true;
        }
        ErrorSlot error;
        const auto count = atspi_accessible_get_child_count(node, error.out());
        if (embeddedOnly && count > kMaximumEmbeddingChildren) {
            continue;
        }
        const auto nodeBus = busName(node);
        for (gint i = 0;
             !error.failed() && i < count && visited + static_cast<int>(queue.size()) < kWalkLimit;
             ++i) {
            GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, error.out()));
            if (!child) {
                continue;
            }
            const auto childBus = busName(child.get());
            const bool entered = childBus != nodeBus;
            if (embeddedOnly && !entered) {
                continue;
            }
            // Another connection's tree counts only as the application's own part: a process
            // the application started.
            if (entered && childBus != bus &&
                !embedsConnection(childBus, child.get(), application)) {
                continue;
            }
            auto entry = step.entry
                             ? step.entry
                             : (entered && childBus != bus ? child : GRef<AtspiAccessible>());
            queue.push_back({std::move(child), std::move(entry), entered});
        }
    }
    setTimeout(callerTimeout);
    if (walk.found && walk.entry) {
        g_object_ref(application);
        embeddingByBus[busName(walk.found.get())] = {bus, GRef<AtspiAccessible>(application),
                                                     walk.entry};
    }
    return walk;
}

GRef<AtspiAccessible> AtspiAccessibility::Impl::embeddedFocusIn(AtspiAccessible *application) {
    const auto bus = busName(application);
    // Copied: a bus call may hear a connection leave, which changes the map.
    std::vector<std::pair<std::string, Embedding>> embeddings;
    for (const auto &[connection, embedding] : embeddingByBus) {
        if (embedding.application == bus) {
            embeddings.emplace_back(connection, embedding);
        }
    }
    for (const auto &[connection, embedding] : embeddings) {
        // A sandboxed page's focus events do not pass its bus proxy: what it says now decides.
        if (const auto cached = focusCache.find(connection); cached != focusCache.end()) {
            const auto element = cached->second;
            ++lookupReadCount;
            const auto states = statesOf(element.get());
            if (states.has(ATSPI_STATE_FOCUSED) && states.has(ATSPI_STATE_EDITABLE)) {
                return element;
            }
            if (const auto still = focusCache.find(connection);
                still != focusCache.end() && still->second.get() == element.get()) {
                focusCache.erase(still);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (const auto backoff = walkBackoff.find(connection);
            backoff != walkBackoff.end() && now < backoff->second.nextWalk) {
            continue;
        }
        const auto walk = walkForFocus(embedding.entry.get(), application);
        if (walk.found && busName(walk.found.get()) != bus) {
            focusCache[busName(walk.found.get())] = walk.found;
            walkBackoff.erase(connection);
            return walk.found;
        }
        backOff(connection);
        if (statesOf(embedding.entry.get()).has(ATSPI_STATE_DEFUNCT)) {
            // The page went (another page process took its place): the application is walked
            // afresh to find where it embeds the next one.
            embeddingByBus.erase(connection);
            walkBackoff.erase(bus);
        }
    }
    return {};
}

namespace {

constexpr const char *kRegistryName = "org.a11y.atspi.Registry";
constexpr const char *kRegistryMatch = "type='signal',sender='org.freedesktop.DBus',interface='org."
                                       "freedesktop.DBus',member='NameOwnerChanged',"
                                       "arg0='org.a11y.atspi.Registry'";
constexpr std::array kEventTypes{"object:state-changed:focused", "object:text-caret-moved",
                                 "object:text-selection-changed", "window:activate",
                                 "window:deactivate"};
// A connection that leaves the bus: an application that quit.
constexpr const char *kDepartureMatch =
    "type='signal',sender='org.freedesktop.DBus',interface='org."
    "freedesktop.DBus',member='NameOwnerChanged',arg2=''";
// An application that joins the desktop (or leaves it): the registry tells the desktop's children.
constexpr const char *kDesktopChildrenMatch =
    "type='signal',sender='org.a11y.atspi.Registry',interface='org.a11y.atspi.Event.Object',"
    "member='ChildrenChanged',path='/org/a11y/atspi/accessible/root'";
constexpr guint kReconnectIntervalSeconds = 1;

} // namespace

bool AtspiAccessibility::Impl::registryAnswers() {
    // Asking the desktop for its applications reaches the registry (and starts a new one if
    // needed).
    setTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultMessagingTimeout));
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    ErrorSlot error;
    return desktop &&
           (atspi_accessible_get_child_count(desktop.get(), error.out()), !error.failed());
}

std::optional<std::string> AtspiAccessibility::Impl::announcedAddress() {
    constexpr int kAnnouncementTimeoutMilliseconds = 250;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *session = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (session == nullptr) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    DBusMessage *call =
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    DBusMessage *reply = call != nullptr
                             ? dbus_connection_send_with_reply_and_block(
                                   session, call, kAnnouncementTimeoutMilliseconds, &error)
                             : nullptr;
    std::optional<std::string> address;
    const char *text = nullptr;
    if (reply != nullptr &&
        dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) &&
        text != nullptr) {
        address = text;
    }
    if (reply != nullptr) {
        dbus_message_unref(reply);
    }
    if (call != nullptr) {
        dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_unref(session);
    return address;
}

void AtspiAccessibility::Impl::registerListener() {
    listener = atspi_event_listener_new(&Impl::onEvent, this, nullptr);
    for (const char *type : kEventTypes) {
        ErrorSlot error;
        atspi_event_listener_register(listener, type, error.out());
    }
}

void AtspiAccessibility::Impl::deregisterListener() {
    if (listener == nullptr) {
        return;
    }
    for (const char *type : kEventTypes) {
        ErrorSlot error;
        atspi_event_listener_deregister(listener, type, error.out());
    }
    g_object_unref(listener);
    listener = nullptr;
}

bool AtspiAccessibility::Impl::connect() {
    const int status = atspi_init();
    if (status != 0 && status != 1) {
        return false;
    }
    DBusConnection *bus = atspi_get_a11y_bus();
    if (bus == nullptr || !dbus_connection_get_is_connected(bus) || !registryAnswers()) {
        return false;
    }
    registerListener();
    joinedAddress = announcedAddress().value_or("");
    dbus_connection_ref(bus);
    watchedBus = bus;
    dbus_connection_add_filter(bus, &Impl::onBusMessage, this, nullptr);
    dbus_bus_add_match(bus, kRegistryMatch, nullptr);
    dbus_bus_add_match(bus, kDepartureMatch, nullptr);
    dbus_bus_add_match(bus, kDesktopChildrenMatch, nullptr);
    connected = true;
    return true;
}

void AtspiAccessibility::Impl::disconnect() {
    connected = false;
    deregisterListener();
    if (watchedBus != nullptr) {
        dbus_connection_remove_filter(watchedBus, &Impl::onBusMessage, this);
        dbus_connection_unref(watchedBus);
        watchedBus = nullptr;
    }
    forget();
}

void AtspiAccessibility::Impl::forget() {
    focusCache.clear();
    unverifiedFocus.clear();
    caretCandidate.clear();
    applicationByProcess.clear();
    processByBus.clear();
    windowMatchByBus.clear();
    lookMatchByProcess.clear();
    sandboxMatchByProcess.clear();
    connectionByBus.clear();
    applicationPixelsByBus.clear();
    toolkitUnitsByBus.clear();
    pageInDevicePixelsByElement.clear();
    processesNotOnDesktop.forgetAll();
    unitByElement.clear();
    unitByBus.clear();
    windowStartByElement.clear();
    walkBackoff.clear();
}

void AtspiAccessibility::Impl::connectionLost() {
    if (!connected) {
        return;
    }
    connected = false;
    // Rebuilding from inside libdbus's own dispatch would change the connection under it: the next
    // turn of the main loop does it.
    if (reconnectTimer == 0) {
        reconnectTimer =
            g_timeout_add_seconds(kReconnectIntervalSeconds, &Impl::onReconnectTimer, this);
    }
}

bool AtspiAccessibility::Impl::reconnect() {
    if (watchedBus == nullptr) {
        return connect(); // never joined: the desktop may have started its bus since
    }
    if (!dbus_connection_get_is_connected(watchedBus)) {
        // The bus itself is gone. libatspi keeps one connection per process and cannot open a
        // second (after atspi_exit() its application table is gone for good): only a new process
        // reaches the new bus. Trust stays missing.
        busGone = true;
        return false;
    }
    // A new registry knows nothing of our listeners, and the elements it hands out are new.
    forget();
    if (!registryAnswers()) {
        return false;
    }
    deregisterListener();
    registerListener();
    connected = true;
    return true;
}

gboolean AtspiAccessibility::Impl::onCaretPollTimer(gpointer self) {
    auto *impl = static_cast<Impl *>(self);
    impl->pollQuietCarets();
    if (std::none_of(
            impl->registrations.begin(), impl->registrations.end(),
            [&](const Registration &r) { return !r.focusChanges && impl->isQuietPage(r.bus); })) {
        impl->caretPollTimer = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void AtspiAccessibility::Impl::pollQuietCarets() {
    // Read first, called after: a read hears events, and a callback may drop its registration.
    std::vector<std::pair<std::uint64_t, GRef<AtspiAccessible>>> quiet;
    for (const auto &r : registrations) {
        if (!r.focusChanges && isQuietPage(r.bus)) {
            quiet.emplace_back(r.id, r.element);
        }
    }
    std::vector<NotificationCallback> callbacks;
    for (const auto &[id, element] : quiet) {
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(element.get()));
        ErrorSlot error;
        const auto caret = text ? atspi_text_get_caret_offset(text.get(), error.out()) : -1;
        const auto r = std::find_if(registrations.begin(), registrations.end(),
                                    [&](const Registration &each) { return each.id == id; });
        if (r == registrations.end() || error.failed() || caret < 0 || caret == r->polledCaret) {
            continue;
        }
        // The first reading only tells where the caret stands.
        if (std::exchange(r->polledCaret, caret) >= 0) {
            callbacks.push_back(r->callback);
        }
    }
    for (const auto &callback : callbacks) {
        callback(kAXSelectedTextChangedNotification);
    }
}

gboolean AtspiAccessibility::Impl::onReconnectTimer(gpointer self) {
    auto *impl = static_cast<Impl *>(self);
    if (impl->reconnect()) {
        ++impl->reconnectCount;
        impl->reconnectTimer = 0;
        return G_SOURCE_REMOVE;
    }
    if (impl->busGone) {
        impl->reconnectTimer = 0;
        impl->busGoneSignal.notify();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

DBusHandlerResult AtspiAccessibility::Impl::onBusMessage(DBusConnection *, DBusMessage *message,
                                                         void *self) {
    auto *impl = static_cast<Impl *>(self);
    if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        impl->connectionLost();
    } else if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
        const char *name = nullptr;
        const char *oldOwner = nullptr;
        const char *newOwner = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                                  &oldOwner, DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) &&
            name != nullptr && std::string_view(name) == kRegistryName) {
            // Gone, or replaced by a registry that knows nothing of our listeners.
            impl->connectionLost();
        } else if (name != nullptr && name[0] == ':' && newOwner != nullptr && *newOwner == '\0') {
            impl->forgetApplication(name);
        }
    } else if (dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "ChildrenChanged") &&
               std::string_view(dbus_message_get_path(message) != nullptr
                                    ? dbus_message_get_path(message)
                                    : "") == "/org/a11y/atspi/accessible/root") {
        impl->processesNotOnDesktop.forgetAll();
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

AtspiAccessibility::AtspiAccessibility(const LogicalPixelMapping *pixels)
    : impl_(std::make_shared<Impl>()) {
    impl_->pixels = pixels;
    if (!impl_->connect()) {
        // No bus yet (the desktop starts it later): keep trying.
        impl_->reconnectTimer =
            g_timeout_add_seconds(kReconnectIntervalSeconds, &Impl::onReconnectTimer, impl_.get());
    }
}

AtspiAccessibility::~AtspiAccessibility() {
    if (impl_->reconnectTimer != 0) {
        g_source_remove(impl_->reconnectTimer);
    }
    if (impl_->caretPollTimer != 0) {
        g_source_remove(impl_->caretPollTimer);
    }
    impl_->disconnect();
}

bool AtspiAccessibility::isConnected() const { return impl_->connected; }

int AtspiAccessibility::reconnectCount() const { return impl_->reconnectCount; }

Connection AtspiAccessibility::observeBusGone(std::function<void()> handler) {
    return impl_->busGoneSignal.connect(std::move(handler));
}

std::optional<std::string> AtspiAccessibility::announcedBusAddress() {
    return Impl::announcedAddress();
}

std::string AtspiAccessibility::joinedBusAddress() const { return impl_->joinedAddress; }

bool AtspiAccessibility::isAvailable() const { return impl_->connected; }

void AtspiAccessibility::setSinceOwnKeyGrab(
    std::function<std::optional<std::chrono::nanoseconds>()> since,
    std::function<std::optional<std::uint64_t>()> keyboardFocusWindow) {
    impl_->sinceOwnKeyGrab = std::move(since);
    impl_->keyboardFocusWindow = std::move(keyboardFocusWindow);
}

int AtspiAccessibility::focusWalkCount() const { return impl_->walkCount; }

int AtspiAccessibility::focusLookupReadCount() const { return impl_->lookupReadCount; }

int AtspiAccessibility::desktopWalkCount() const { return impl_->desktopWalkCount; }

AccessibilityElementRef AtspiAccessibility::applicationElement(std::int32_t processIdentifier) {
    if (!impl_->connected || processIdentifier <= 0) {
        return nullptr;
    }
    if (const auto known = impl_->applicationByProcess.find(processIdentifier);
        known != impl_->applicationByProcess.end()) {
        return std::make_shared<AtspiElement>(impl_, known->second, true);
    }
    if (const auto claimed = impl_->sandboxMatchByProcess.find(processIdentifier);
        claimed != impl_->sandboxMatchByProcess.end()) {
        if (impl_->stillClaimed(claimed->second)) {
            return std::make_shared<AtspiElement>(impl_, claimed->second.application, true);
        }
        impl_->windowMatchByBus.erase(busName(claimed->second.application.get()));
        impl_->sandboxMatchByProcess.erase(claimed);
    }
    if (const auto looked = impl_->lookMatchByProcess.find(processIdentifier);
        looked != impl_->lookMatchByProcess.end()) {
        const auto geometry = impl_->frontmostGeometry ? impl_->frontmostGeometry(processIdentifier)
                                                       : std::nullopt;
        if (geometry && geometry->window == looked->second.window &&
            (!looked->second.claimant || looked->second.claimant->isRunning())) {
            return std::make_shared<AtspiElement>(impl_, looked->second.application, true);
        }
        // Another window now: its looks are judged afresh.
        impl_->windowMatchByBus.erase(busName(looked->second.application.get()));
        impl_->lookMatchByProcess.erase(looked);
    }
    if (impl_->processesNotOnDesktop.isMissing(processIdentifier,
                                               std::chrono::steady_clock::now())) {
        return nullptr;
    }
    ++impl_->lookupReadCount;
    ++impl_->desktopWalkCount;
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return nullptr;
    }
    ErrorSlot error;
    const auto count = std::min(atspi_accessible_get_child_count(desktop.get(), error.out()),
                                kMaximumApplications);
    std::vector<GRef<AtspiAccessible>> applications;
    std::vector<std::optional<std::int32_t>> processes;
    for (gint i = 0; !error.failed() && i < count; ++i) {
        GRef<AtspiAccessible> application(
            atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
        if (application) {
            processes.push_back(impl_->processOf(application.get()));
            applications.push_back(std::move(application));
        }
    }
    const auto window = impl_->frontmostWindow ? impl_->frontmostWindow(processIdentifier)
                                               : std::optional<FrontmostWindowFacts>();
    FrontmostWindowFacts facts;
    facts.declaredProcess = processIdentifier;
    facts.clientProcess = processIdentifier;
    const auto match = matchingAccessibleApplication(
        window.value_or(facts), processes,
        [&](std::size_t i) { return impl_->sandboxOf(applications[i].get(), processes[i]); },
        window ? [&](std::size_t i) { return impl_->windowsOf(applications[i].get()); }
               : std::function<std::vector<AccessibleWindowFacts>(std::size_t)>(),
        [&](std::size_t i) {
            return window &&
                   impl_->launchedWithWindow(*window, applications[i].get(), processes[i]);
        });
    if (match) {
        const auto &application = applications[match->index];
        if (!holdsPastTheWindow(match->basis)) {
            impl_->lookMatchByProcess[processIdentifier] = {
                application, window->geometry.window,
                match->basis == ApplicationMatchBasis::activeInSandbox ? window->client : nullptr};
        } else if (match->basis == ApplicationMatchBasis::sandbox) {
            impl_->sandboxMatchByProcess[processIdentifier] = {application, window->client};
        } else {
            impl_->applicationByProcess[processIdentifier] = application;
        }
        if (processes[match->index] != processIdentifier) {
            impl_->windowMatchByBus[busName(application.get())] = processIdentifier;
        }
        return std::make_shared<AtspiElement>(impl_, application, true);
    }
    if (!error.failed()) {
        impl_->processesNotOnDesktop.remember(processIdentifier, std::chrono::steady_clock::now());
    }
    return nullptr;
}

void AtspiAccessibility::readFrontmostWindowWith(FrontmostWindowReader reader,
                                                 FrontmostGeometryReader geometry) {
    impl_->frontmostWindow = std::move(reader);
    impl_->frontmostGeometry = std::move(geometry);
}

std::optional<AtspiAccessibility::Impl::KnownPixels>
AtspiAccessibility::Impl::pixelsOf(AtspiAccessible *element, const std::string &bus) {
    // A page is drawn in its browser's window, in the browser's pixels.
    if (const auto embedding = embeddingByBus.find(bus); embedding != embeddingByBus.end()) {
        const auto application = embedding->second;
        return pixelsOf(application.applicationElement.get(), application.application);
    }
    const auto process = windowProcessOf(element, bus);
    const auto geometry =
        frontmostGeometry && process ? frontmostGeometry(*process) : std::optional<WindowGeometry>();
    const auto now = std::chrono::steady_clock::now();
    if (const auto known = applicationPixelsByBus.find(bus);
        known != applicationPixelsByBus.end() && (!geometry || known->second.window == *geometry) &&
        (known->second.pixels || !geometry || now - known->second.measured < kUnmatchedWindowRemeasure)) {
        return known->second;
    }
    if (!geometry) {
        return std::nullopt;
    }
    ErrorSlot error;
    const GRef<AtspiAccessible> application(atspi_accessible_get_application(element, error.out()));
    if (!application) {
        return std::nullopt;
    }
    const auto hint = toolkitUnitsOf(application.get(), bus);
    // The window is the application's: of its top-level elements, the active one of the window's
    // size, else the first of that size.
    std::optional<ApplicationPixels> found;
    for (const auto &candidate : windowsOf(application.get())) {
        const auto pixels =
            candidate.extents ? applicationPixels(*geometry, *candidate.extents, hint) : std::nullopt;
        if (pixels && (!found || candidate.active)) {
            found = pixels;
            if (candidate.active) {
                break;
            }
        }
    }
    KnownPixels known{*geometry, found, now};
    applicationPixelsByBus[bus] = known;
    return known;
}

bool AtspiAccessibility::Impl::pageInDevicePixels(AtspiAccessible *element, const std::string &bus,
                                                  const std::string &key, const KnownPixels &known) {
    if (!known.pixels || known.pixels->scale == 1) {
        return false;
    }
    if (const auto decided = pageInDevicePixelsByElement.find(key);
        decided != pageInDevicePixelsByElement.end()) {
        return decided->second;
    }
    bool device = false;
    ErrorSlot error;
    GHashTable *attributes = atspi_accessible_get_attributes(element, error.out());
    // Web content names its tag; its page is the nearest document above it.
    const bool onPage = attributes != nullptr && g_hash_table_lookup(attributes, "tag") != nullptr;
    if (attributes != nullptr) {
        g_hash_table_unref(attributes);
    }
    GRef<AtspiAccessible> node;
    if (onPage) {
        g_object_ref(element);
        node = GRef<AtspiAccessible>(element);
    }
    for (int level = 0; level <= kMaximumAncestorWalk && node; ++level) {
        ErrorSlot roleError;
        if (atspi_accessible_get_role(node.get(), roleError.out()) == ATSPI_ROLE_DOCUMENT_WEB) {
            const GRef<AtspiComponent> component(atspi_accessible_get_component_iface(node.get()));
            ErrorSlot extentsError;
            if (AtspiRect *rect = component ? atspi_component_get_extents(component.get(),
                                                                           ATSPI_COORD_TYPE_SCREEN,
                                                                           extentsError.out())
                                            : nullptr) {
                const ScreenRect page{static_cast<double>(rect->x), static_cast<double>(rect->y),
                                      static_cast<double>(rect->width),
                                      static_cast<double>(rect->height)};
                g_free(rect);
                device = tavlo::pageInDevicePixels(known.window, *known.pixels, page,
                                                   toolkitUnitsByBus[bus]);
            }
            break;
        }
        ErrorSlot parentError;
        node = GRef<AtspiAccessible>(atspi_accessible_get_parent(node.get(), parentError.out()));
    }
    if (pageInDevicePixelsByElement.size() >= kMaximumAnchoredElements) {
        pageInDevicePixelsByElement.clear();
    }
    pageInDevicePixelsByElement[key] = device;
    return device;
}

std::vector<AccessibleWindowFacts> AtspiAccessibility::Impl::windowsOf(AtspiAccessible *application) {
    // An application that does not answer at once is no sandboxed editor the user is typing in.
    const ScopedTimeout shortWait(kWalkReadTimeout);
    std::vector<AccessibleWindowFacts> windows;
    ErrorSlot error;
    const auto count =
        std::min(atspi_accessible_get_child_count(application, error.out()), kMaximumTopLevelElements);
    for (gint i = 0; !error.failed() && i < count; ++i) {
        GRef<AtspiAccessible> element(atspi_accessible_get_child_at_index(application, i, error.out()));
        if (!element) {
            continue;
        }
        AccessibleWindowFacts facts;
        ErrorSlot readError;
        facts.name = takeString(atspi_accessible_get_name(element.get(), readError.out())).value_or("");
        if (GRef<AtspiComponent> component(atspi_accessible_get_component_iface(element.get()));
            component) {
            if (AtspiRect *rect =
                    atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, readError.out())) {
                facts.extents = ScreenRect{static_cast<double>(rect->x), static_cast<double>(rect->y),
                                           static_cast<double>(rect->width),
                                           static_cast<double>(rect->height)};
                g_free(rect);
            }
        }
        facts.active = statesOf(element.get()).has(ATSPI_STATE_ACTIVE);
        windows.push_back(std::move(facts));
    }
    return windows;
}

AccessibilityElementRef AtspiAccessibility::focusedElement(std::int32_t processIdentifier) {
    const auto application = applicationElement(processIdentifier);
    if (!application) {
        return nullptr;
    }
    const auto focused = application->focusedUIElement();
    return focused ? *focused : nullptr;
}

Expected<std::unique_ptr<AccessibilityObservationToken>, AccessibilityErrorCode>
AtspiAccessibility::observe(std::int32_t /*processIdentifier*/,
                            const AccessibilityElementRef &element, std::string_view notification,
                            NotificationCallback callback) {
    const auto *atspiElement = dynamic_cast<const AtspiElement *>(element.get());
    if (!impl_->connected || !atspiElement) {
        return makeUnexpected(kAXErrorInvalidUIElement);
    }
    const bool focusChanges = notification == kAXFocusedUIElementChangedNotification;
    if (!focusChanges && notification != kAXSelectedTextChangedNotification) {
        return makeUnexpected(kAXErrorNotImplemented);
    }
    const auto id = ++impl_->nextRegistration;
    g_object_ref(atspiElement->accessible());
    impl_->registrations.push_back(
        {id, atspiElement->bus(), focusChanges ? std::string() : atspiElement->path(), focusChanges,
         std::move(callback), GRef<AtspiAccessible>(atspiElement->accessible())});
    if (!focusChanges && impl_->isQuietPage(atspiElement->bus()) && impl_->caretPollTimer == 0) {
        impl_->caretPollTimer = g_timeout_add(static_cast<guint>(kQuietCaretPoll.count()),
                                              &Impl::onCaretPollTimer, impl_.get());
    }
    return std::unique_ptr<AccessibilityObservationToken>(std::make_unique<Observation>(impl_, id));
}

void AtspiAccessibility::processPendingEvents() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

} // namespace tavlo
