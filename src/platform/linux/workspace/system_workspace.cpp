/*
 * Answers which application and window are in front on an X11 desktop, where the window and the
 * monitors lie, and which .desktop file describes the application. Queries use one connection,
 * while a thread with a second one watches the root window's active-window hint. Each change
 * raises an atomic count, which outdates the cached window at once, and posts a task that drops
 * the cached facts and notifies observers. Desktop entries come from a background reading that
 * desktopEntries() collects and renews. Queries for the frontmost window that take a process id
 * first check that this process owns it.
 */
#include "platform/linux/workspace/system_workspace.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include "accessibility/sandbox_identity.h"
#include "accessibility/sandbox_launch.h"
#include "foundation/file_io.h"
#include "foundation/process_handle.h"
#include "foundation/thread_start.h"
#include "platform/linux/x11/x11_error_trap.h"
#include "platform/linux/x11/x11_event_loop.h"
#include "platform/linux/x11/x11_window_properties.h"

namespace tavlo {

namespace fs = std::filesystem;

namespace {

// In bytes: a file of exactly 65536 is still read, one of 65537 is skipped.
constexpr std::uintmax_t kMaximumDesktopFileSize = 64 * 1024;
// How often the applications folders are checked for a change (a stat per folder).
constexpr auto kDesktopEntriesCheckInterval = std::chrono::seconds{2};

// When each folder's applications/ last changed (absent folders included): a new stamp means a
// .desktop file came or went.
std::vector<std::optional<fs::file_time_type>>
applicationsStamp(const std::vector<std::string> &dataFolders) {
    // One element per folder, in the folders' order, so two stamps can be compared position by
    // position. A folder that appears later turns an empty element into a time, which also counts
    // as a change.
    std::vector<std::optional<fs::file_time_type>> stamp;
    for (const auto &folder : dataFolders) {
        std::error_code error;
        const auto time = fs::last_write_time(fs::path(folder) / "applications", error);
        stamp.push_back(error ? std::nullopt : std::optional<fs::file_time_type>(time));
    }
    return stamp;
}

// The text of a property of any type made of 8-bit units, or nothing when it is unset, empty or of
// another format. The six bytes of "gedit" and its closing NUL come back as the five letters.
std::optional<std::string> stringProperty(Display *display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so at most 4096 bytes are read and a longer text is cut
    // there.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success ||
        !data) {
        return std::nullopt;
    }
    std::optional<std::string> value;
    if (format == 8 && count > 0) {
        value = std::string(reinterpret_cast<const char *>(data), count);
        // Some windows end the text with a NUL.
        while (!value->empty() && value->back() == '\0') {
            value->pop_back();
        }
    }
    XFree(data);
    return value;
}

// A window's area on the screen, device pixels.
std::optional<ScreenRect> windowArea(Display *display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return std::nullopt;
    }
    // The attributes give a position relative to the parent, which is often the window manager's
    // frame, so the window's own corner (0, 0) is translated to the root window instead.
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        return std::nullopt;
    }
    return ScreenRect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(attributes.width),
                      static_cast<double>(attributes.height)};
}

// Four CARDINALs: left, right, top, bottom (_NET_FRAME_EXTENTS, _GTK_FRAME_EXTENTS); none as zeros.
WindowInsets insetsProperty(Display *display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    WindowInsets insets;
    if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success ||
        !data) {
        return insets;
    }
    // Xlib hands out 32-bit items as longs, which take 8 bytes each on 64-bit Linux, so the data
    // must be read as unsigned long and not as a 32-bit type. Any count but four leaves the insets
    // at their defaults.
    if (format == 32 && count == 4) {
        const auto *values = reinterpret_cast<const unsigned long *>(data);
        insets = {static_cast<double>(values[0]), static_cast<double>(values[1]),
                  static_cast<double>(values[2]), static_cast<double>(values[3])};
    }
    XFree(data);
    return insets;
}

// The windows the window manager manages (_NET_CLIENT_LIST), at most a few thousand.
std::vector<Window> managedWindows(Display *display, Atom clientList) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) != Success ||
        !data) {
        return windows;
    }
    // The same layout in longs applies here. An unset property has format 0 and leaves the list
    // empty.
    if (format == 32) {
        const auto *values = reinterpret_cast<const unsigned long *>(data);
        windows.assign(values, values + count);
    }
    XFree(data);
    return windows;
}

} // namespace

// The order is the precedence readDesktopEntries() relies on: the user's folder first, then the
// system's. With HOME=/home/a and neither XDG variable set, the result is /home/a/.local/share,
// /usr/local/share, /usr/share. A variable set to an empty text counts as unset.
std::vector<std::string> desktopDataFolders() {
    std::vector<std::string> folders;
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    if (dataHome && *dataHome) {
        folders.emplace_back(dataHome);
    } else if (home && *home) {
        folders.push_back(std::string(home) + "/.local/share");
    }
    const char *dataDirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string folder; std::getline(dirs, folder, ':');) {
        // Empty parts are dropped: "/a::/b" gives /a and /b.
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

std::vector<DesktopEntry> readDesktopEntries(const std::vector<std::string> &dataFolders) {
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const auto &folder : dataFolders) {
        const fs::path applications = fs::path(folder) / "applications";
        std::error_code error;
        fs::recursive_directory_iterator it(applications,
                                            fs::directory_options::skip_permission_denied, error);
        // A folder without applications/ ends up here and is simply passed over.
        if (error) {
            continue;
        }
        // The increment that takes an error code does not throw; a failure ends this folder only,
        // and the entries found so far are kept.
        for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
            if (error) {
                break;
            }
            std::error_code fileError;
            // file_size() returns the largest possible number on an error, so a file that vanished
            // meanwhile fails the size check too.
            if (!it->is_regular_file(fileError) ||
                it->file_size(fileError) > kMaximumDesktopFileSize || fileError) {
                continue;
            }
            // The id is made from the path below applications/, not from the file name alone, so
            // subfolders take part in it.
            const auto relative =
                fs::relative(it->path(), applications, fileError).generic_string();
            const auto id = desktopFileId(relative);
            if (fileError || !id || seen.contains(*id)) {
                continue;
            }
            std::ifstream file(it->path(), std::ios::binary);
            std::stringstream content;
            content << file.rdbuf();
            if (auto entry = parseDesktopEntry(content.str(), *id, it->path().string())) {
                // The id is taken only once a file has parsed, so a file that doesn't parse leaves
                // its id free for a later folder.
                seen.insert(*id);
                entries.push_back(std::move(*entry));
            }
        }
    }
    return entries;
}

// State shared by the queries and the watcher thread. The thread works on its own connection and
// loop and touches only the two atomics directly; everything else it changes through tasks posted
// to the main queue.
struct SystemWorkspace::Impl {
    MainQueue &mainQueue;
    const LogicalPixelMapping *pixels = nullptr;
    Display *display = nullptr; // main thread's connection
    // Tied to the main connection, so it is released before that connection is closed.
    std::optional<x11::ErrorTrap> errors;
    Atom activeWindow = 0, wmPid = 0, gtkApplicationId = 0, kdeDesktopFile = 0, utf8String = 0;
    Atom netWmName = 0, frameExtents = 0, gtkFrameExtents = 0, clientList = 0;
    Signal<> activated;
    // Only its existence matters, not the number: posted tasks hold it weakly and do nothing once
    // the destructor has released it.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    Display *watchDisplay = nullptr; // the watcher thread's connection
    std::optional<x11::EventLoop> watchLoop;
    std::thread watcher;

    // Desktop entries: read on a background thread at start and whenever the folders change; the
    // main thread picks a finished reading up and never reads the files itself, except that its
    // very first use waits for the first reading.
    std::vector<std::string> dataFolders = desktopDataFolders();
    std::vector<DesktopEntry> entries;
    // Stays false until the first reading is collected; until then desktopEntries() waits instead
    // of returning an empty list.
    bool hasEntries = false;
    std::future<std::vector<DesktopEntry>> reading;
    std::vector<std::optional<fs::file_time_type>> readingStamp;
    std::chrono::steady_clock::time_point lastCheck;

    // The facts of the last frontmost window. Main thread.
    struct KnownWindow {
        Window window = 0;
        ApplicationWindowFacts facts;
        std::int32_t processIdentifier = 0;
    };
    std::optional<KnownWindow> knownWindow;
    // The active window as last read, kept while the watcher has seen no change of the hint since
    // (counted on its own thread, so no queue has to run for the count to be current); only once
    // the watcher listens, and only when the window manager sets the hint (the input focus has no
    // change notice here). Main thread.
    struct ActiveWindowReading {
        Window window = 0;
        std::uint64_t changesBefore = 0;
    };
    std::optional<ActiveWindowReading> knownActiveWindow;
    // Set once the server has accepted the watcher's selection. Before that, a change could pass
    // uncounted, so no active window is cached.
    std::atomic<bool> watching{false};
    std::atomic<std::uint64_t> activeWindowChanges{0};

    explicit Impl(MainQueue &queue) : mainQueue(queue) {}

    void startReading() {
        // Taken before the reading starts: if a file is added while the folders are being read,
        // the next check sees a different stamp and reads again. A stamp taken afterwards could
        // hide that file.
        readingStamp = applicationsStamp(dataFolders);
        // The folders are copied, so the reading shares nothing with this object. The future of
        // std::async waits in its destructor, so destroying Impl during a reading blocks until it
        // is done.
        reading = std::async(std::launch::async, [folders = dataFolders] {
            const AlternateSignalStack stack;
            return readDesktopEntries(folders);
        });
        lastCheck = std::chrono::steady_clock::now();
    }

    [[nodiscard]] Window currentActiveWindow() {
        // The count is loaded before the property is read. If it is 5 here and the window changes
        // during the read, the thread raises it to 6, and the next call finds 5 outdated and reads
        // again. Loading it afterwards could keep an old window under the new count.
        const auto changes = activeWindowChanges.load();
        if (knownActiveWindow && knownActiveWindow->changesBefore == changes) {
            return knownActiveWindow->window;
        }
        knownActiveWindow.reset();
        // Also loaded before the property is read, so a cached window was read with the selection
        // already in force.
        const bool changesAreReported = watching.load();
        const Window root = DefaultRootWindow(display);
        if (const auto active = x11::cardinalProperty(display, root, activeWindow, XA_WINDOW);
            active && *active != 0) {
            if (changesAreReported) {
                knownActiveWindow = ActiveWindowReading{static_cast<Window>(*active), changes};
            }
            return static_cast<Window>(*active);
        }
        // Without a window manager: the input focus, up to its top-level window.
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return x11::nearestAncestor(display, focus, [this](Window window) {
            // A window with a WM_CLASS counts as the top-level one. Only its presence matters
            // here, but Xlib allocates both texts and they must be freed.
            XClassHint hint{};
            if (XGetClassHint(display, window, &hint) == 0) {
                return false;
            }
            XFree(hint.res_name);
            XFree(hint.res_class);
            return true;
        });
    }

    // All in device pixels. If the window vanishes meanwhile, the area is empty and the borders
    // keep their defaults, so callers must expect a geometry without an area.
    [[nodiscard]] WindowGeometry geometryOf(Window window) {
        return {window, windowArea(display, window), insetsProperty(display, window, frameExtents),
                insetsProperty(display, window, gtkFrameExtents)};
    }

    // The process of a window as frontmostApplication() reports it: read once per known window.
    [[nodiscard]] std::int32_t processOf(Window window) {
        if (knownWindow && knownWindow->window == window) {
            return knownWindow->processIdentifier;
        }
        return x11::windowProcess(display, window).value_or(0);
    }

    // The frontmost window when its process is `processIdentifier`; 0 otherwise.
    [[nodiscard]] Window frontmostWindowOf(std::int32_t processIdentifier) {
        // processOf() gives 0 for a window whose process is unknown, so a caller's 0 has to be
        // refused here or it would match such a window.
        if (!display || processIdentifier <= 0) {
            return 0;
        }
        const Window window = currentActiveWindow();
        return window != 0 && processOf(window) == processIdentifier ? window : 0;
    }

    void watch(const std::weak_ptr<int> &alive) {
        // Atoms are numbered by the server, not per connection, so this is the same number the
        // main connection gets.
        const Atom active = XInternAtom(watchDisplay, "_NET_ACTIVE_WINDOW", False);
        XSelectInput(watchDisplay, DefaultRootWindow(watchDisplay), PropertyChangeMask);
        // Once the server has the selection, every later change is reported.
        XSync(watchDisplay, False);
        watching = true;
        watchLoop->run([&](XEvent &event) {
            if (event.type == PropertyNotify && event.xproperty.atom == active) {
                // Raised before the task is posted, so a query on the main thread sees the cached
                // window as outdated even if the queue hasn't run yet.
                ++activeWindowChanges;
                // The plain pointer is used only after the check. Task and destructor both belong
                // to the main thread, so the object cannot go away between the check and the use.
                mainQueue.post([this, alive] {
                    if (!alive.expired()) {
                        // A new activation may come with a window number used before.
                        knownWindow.reset();
                        activated.notify();
                    }
                });
            }
        });
    }
};

SystemWorkspace::SystemWorkspace(MainQueue &mainQueue, const LogicalPixelMapping *pixels)
    : impl_(std::make_unique<Impl>(mainQueue)) {
    impl_->pixels = pixels;
    // Started before the display is opened, so the desktop entries can be read without a display
    // too.
    impl_->startReading();
    x11::installErrorHandlers();
    impl_->display = XOpenDisplay(nullptr);
    if (!impl_->display) {
        return;
    }
    // Windows vanish between two requests: such errors on our own connections are expected.
    impl_->errors.emplace(impl_->display);
    impl_->activeWindow = XInternAtom(impl_->display, "_NET_ACTIVE_WINDOW", False);
    impl_->wmPid = XInternAtom(impl_->display, "_NET_WM_PID", False);
    impl_->gtkApplicationId = XInternAtom(impl_->display, "_GTK_APPLICATION_ID", False);
    impl_->kdeDesktopFile = XInternAtom(impl_->display, "_KDE_NET_WM_DESKTOP_FILE", False);
    impl_->utf8String = XInternAtom(impl_->display, "UTF8_STRING", False);
    impl_->netWmName = XInternAtom(impl_->display, "_NET_WM_NAME", False);
    impl_->frameExtents = XInternAtom(impl_->display, "_NET_FRAME_EXTENTS", False);
    impl_->gtkFrameExtents = XInternAtom(impl_->display, "_GTK_FRAME_EXTENTS", False);
    impl_->clientList = XInternAtom(impl_->display, "_NET_CLIENT_LIST", False);
    // Xlib calls of the watcher stay off the main connection. If this second one cannot be opened,
    // queries still work, but the active window is read each time and observers hear nothing.
    impl_->watchDisplay = XOpenDisplay(nullptr);
    if (impl_->watchDisplay) {
        impl_->watchLoop.emplace(impl_->watchDisplay);
        // The thread may hold a plain pointer because the destructor joins it before Impl is
        // freed.
        impl_->watcher =
            startThread([impl = impl_.get(), alive = std::weak_ptr<int>(impl_->lifetime)] {
                impl->watch(alive);
            });
    }
}

SystemWorkspace::~SystemWorkspace() {
    // Released first, so tasks already in the queue, or posted until the thread ends, do nothing
    // when they run later.
    impl_->lifetime.reset();
    if (impl_->watcher.joinable()) {
        impl_->watchLoop->stop();
        impl_->watcher.join();
    }
    // The loop was built on this connection, so it goes before the connection is closed, and only
    // after the thread using it has ended.
    impl_->watchLoop.reset();
    if (impl_->watchDisplay) {
        XCloseDisplay(impl_->watchDisplay);
    }
    impl_->errors.reset();
    if (impl_->display) {
        XCloseDisplay(impl_->display);
    }
}

bool SystemWorkspace::isAvailable() const { return impl_->display != nullptr; }

// The reference is to the stored list, which a later call may replace, so don't keep it or
// pointers into it across calls.
const std::vector<DesktopEntry> &SystemWorkspace::desktopEntries() {
    auto &impl = *impl_;
    // get() leaves the future invalid, so valid() means a reading is still to be collected. The
    // first one is waited for; later ones are taken only when ready, and the old list is returned
    // until then.
    if (impl.reading.valid() && (!impl.hasEntries || impl.reading.wait_for(std::chrono::seconds{
                                                         0}) == std::future_status::ready)) {
        impl.entries = impl.reading.get();
        impl.hasEntries = true;
    }
    const auto now = std::chrono::steady_clock::now();
    // No check is made while a reading is under way. With the last check at 10 s, a call at 11 s
    // skips the folders and one at 12 s compares the stamps. If they differ, that call still
    // returns the old list, and a later one collects the new.
    if (!impl.reading.valid() && now - impl.lastCheck >= kDesktopEntriesCheckInterval) {
        impl.lastCheck = now;
        if (applicationsStamp(impl.dataFolders) != impl.readingStamp) {
            impl.startReading();
        }
    }
    return impl.entries;
}

std::optional<FocusedApplication> SystemWorkspace::frontmostApplication() {
    if (!impl_->display) {
        return std::nullopt;
    }
    Display *display = impl_->display;
    const Window window = impl_->currentActiveWindow();
    if (window == 0) {
        return std::nullopt;
    }
    // The focus poll asks twice a second; a window's class, application id and process stay as they
    // were, so they are read once per window until the next activation.
    if (!impl_->knownWindow || impl_->knownWindow->window != window) {
        Impl::KnownWindow known{window, {}, 0};
        known.facts.gtkApplicationId = stringProperty(display, window, impl_->gtkApplicationId);
        known.facts.kdeDesktopFile = stringProperty(display, window, impl_->kdeDesktopFile);
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint)) {
            // Either text can be missing, and each one present has to be freed separately.
            if (hint.res_name) {
                known.facts.wmClassInstance = hint.res_name;
                XFree(hint.res_name);
            }
            if (hint.res_class) {
                known.facts.wmClassClass = hint.res_class;
                XFree(hint.res_class);
            }
        }
        known.processIdentifier = x11::windowProcess(display, window).value_or(0);
        impl_->knownWindow = std::move(known);
    }
    const ApplicationWindowFacts &facts = impl_->knownWindow->facts;
    FocusedApplication application;
    application.processIdentifier = impl_->knownWindow->processIdentifier;
    // This may start or collect a reading, so it is called once and the same list serves both the
    // identifier and the name.
    const auto &entries = desktopEntries();
    application.bundleIdentifier = bundleIdentifier(facts, entries);
    // The entry pointer may lead into that list, so it is used before anything can replace it.
    // Without a match, or with a nameless entry, the WM_CLASS class serves as the name.
    if (const auto *entry = matchingDesktopEntry(facts, entries); entry && entry->name) {
        application.localizedName = entry->name;
    } else {
        application.localizedName = facts.wmClassClass;
    }
    return application;
}

Connection SystemWorkspace::observeActivation(std::function<void()> handler) {
    return impl_->activated.connect(std::move(handler));
}

// The window with the keyboard focus, which need not be the active one in the window manager's
// hint. It is asked for on each call, past the cached active window.
std::optional<std::uint64_t> SystemWorkspace::keyboardFocusWindow() {
    if (!impl_->display) {
        return std::nullopt;
    }
    const Window window = x11::focusedTopLevelWindow(impl_->display);
    return window != 0 ? std::optional<std::uint64_t>(window) : std::nullopt;
}

std::optional<ScreenRect> SystemWorkspace::focusedWindowFrame(std::int32_t processIdentifier) {
    // Nothing is returned for a process that isn't in front, even if it has windows open
    // elsewhere.
    const Window window = impl_->frontmostWindowOf(processIdentifier);
    if (window == 0) {
        return std::nullopt;
    }
    const auto frame = windowArea(impl_->display, window);
    if (!frame) {
        return std::nullopt;
    }
    return impl_->pixels != nullptr ? impl_->pixels->toLogical(*frame) : *frame;
}

std::optional<WindowGeometry> SystemWorkspace::frontmostWindowGeometry(std::int32_t processIdentifier) {
    const Window window = impl_->frontmostWindowOf(processIdentifier);
    return window != 0 ? std::optional(impl_->geometryOf(window)) : std::nullopt;
}

std::optional<FrontmostWindowFacts> SystemWorkspace::frontmostWindowFacts(std::int32_t processIdentifier) {
    const Window window = impl_->frontmostWindowOf(processIdentifier);
    if (window == 0) {
        return std::nullopt;
    }
    Display *display = impl_->display;
    FrontmostWindowFacts facts;
    // 0 when the window declares no process.
    facts.declaredProcess = static_cast<std::int32_t>(
        x11::cardinalProperty(display, window, impl_->wmPid, XA_CARDINAL).value_or(0));
    facts.clientProcess = x11::clientProcess(display, window);
    // _NET_WM_NAME holds UTF-8 and is preferred; the older WM_NAME is the fallback, and a window
    // with neither gets an empty title.
    facts.title = stringProperty(display, window, impl_->netWmName)
                      .value_or(stringProperty(display, window, XA_WM_NAME).value_or(""));
    facts.geometry = impl_->geometryOf(window);
    // Covers the windows of all applications the window manager lists, not only the one in front.
    facts.windowOwners = x11::clientProcesses(display, managedWindows(display, impl_->clientList));
    // The declared process is numbered in the sandbox's own namespace: only the server's word
    // names a process here.
    if (auto client =
            facts.clientProcess ? ProcessHandle::open(*facts.clientProcess) : std::nullopt) {
        // The handle is stored first and the sandbox and lineage are read through it, so all three
        // describe the same opened process. If it cannot be opened, they keep their defaults.
        facts.client = std::make_shared<const ProcessHandle>(std::move(*client));
        facts.sandbox = readSandboxIdentity(*facts.client);
        facts.lineage = readProcessLineage(*facts.client);
    }
    return facts;
}

std::vector<ScreenRect> SystemWorkspace::displayBounds() {
    std::vector<ScreenRect> displays;
    if (!impl_->display) {
        return displays;
    }
    int count = 0;
    // True asks for active monitors only. The result can be null, which the loop condition and the
    // release below allow for.
    XRRMonitorInfo *monitors =
        XRRGetMonitors(impl_->display, DefaultRootWindow(impl_->display), True, &count);
    for (int i = 0; monitors && i < count; ++i) {
        displays.push_back({static_cast<double>(monitors[i].x), static_cast<double>(monitors[i].y),
                            static_cast<double>(monitors[i].width),
                            static_cast<double>(monitors[i].height)});
    }
    if (monitors) {
        XRRFreeMonitors(monitors);
    }
    // Without monitor data the whole X screen counts as one display, so the list is empty only
    // when there is no connection. A 1920 by 1080 screen gives {0, 0, 1920, 1080}.
    if (displays.empty()) {
        const int screen = DefaultScreen(impl_->display);
        displays.push_back({0, 0, static_cast<double>(DisplayWidth(impl_->display, screen)),
                            static_cast<double>(DisplayHeight(impl_->display, screen))});
    }
    if (impl_->pixels != nullptr) {
        // Read once, so all rectangles are converted against the same set of screens.
        const auto screens = impl_->pixels->devicePixelScreens();
        for (auto &display : displays) {
            display = logicalRect(display, screens);
        }
    }
    return displays;
}

std::optional<std::string> SystemWorkspace::shortVersion(std::int32_t /*processIdentifier*/) {
    // Desktop applications declare no version of their own anywhere a client can read it.
    return std::nullopt;
}

// Prefers the .desktop file whose id equals the identifier; otherwise it gives the executable of
// the process. An identifier that didn't come from a .desktop file finds no entry and takes the
// second way.
std::optional<std::string> SystemWorkspace::bundlePath(const FocusedApplication &application) {
    if (application.bundleIdentifier) {
        for (const auto &entry : desktopEntries()) {
            if (entry.id == *application.bundleIdentifier) {
                return entry.path;
            }
        }
    }
    if (application.processIdentifier <= 0) {
        return std::nullopt;
    }
    std::error_code error;
    // For process 4242 this reads the link /proc/4242/exe. It fails when the process has ended or
    // may not be inspected by this user, and the answer is then empty.
    const auto executable =
        fs::read_symlink("/proc/" + std::to_string(application.processIdentifier) + "/exe", error);
    return error ? std::nullopt : std::optional<std::string>(executable.string());
}

std::optional<std::string> SystemWorkspace::installationDirectory(std::int32_t processIdentifier) {
    if (processIdentifier <= 0) {
        return std::nullopt;
    }
    std::error_code error;
    const auto executable =
        fs::read_symlink("/proc/" + std::to_string(processIdentifier) + "/exe", error);
    if (error) {
        return std::nullopt;
    }
    // The folder holding the executable: /opt/app/bin/app gives /opt/app/bin.
    return executable.parent_path().string();
}

} // namespace tavlo
