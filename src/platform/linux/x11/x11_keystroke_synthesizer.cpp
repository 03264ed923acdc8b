#include "platform/linux/x11/x11_keystroke_synthesizer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "foundation/text.h"
#include "input/synthetic_key_ledger.h"
#include "platform/linux/x11/x11_error_trap.h"
#include "platform/linux/x11/x11_keyboard_devices.h"
#include "platform/linux/x11/x11_window_properties.h"

namespace tavlo {

namespace {

using KeyCodes = std::vector<::KeyCode>;

// The keysym of a code point: Latin-1 keysyms are the code points themselves, every other one is
// the Unicode keysym range.
KeySym keysymFor(char32_t codePoint) {
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return codePoint;
    }
    return 0x01000000 + codePoint;
}

// The keycodes remapped for typing, kept on the root window while they are remapped: a run killed
// during the hold leaves them there, and the next run restores them. The server keeps the property
// as long as it keeps the mapping, so it always speaks of this display.
constexpr const char *kRemappedKeycodesProperty = "_TAVLO_REMAPPED_KEYCODES";

void writeRemappedKeycodes(Display *display, const std::set<::KeyCode> &codes) {
    const Atom property = XInternAtom(display, kRemappedKeycodesProperty, False);
    const Window root = DefaultRootWindow(display);
    if (codes.empty()) {
        XDeleteProperty(display, root, property);
        return;
    }
    std::vector<long> values(codes.begin(), codes.end());
    XChangeProperty(display, root, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(values.data()),
                    static_cast<int>(values.size()));
}

std::vector<::KeyCode> readRemappedKeycodes(Display *display) {
    const Atom property = XInternAtom(display, kRemappedKeycodesProperty, True);
    std::vector<::KeyCode> codes;
    if (property == 0) {
        return codes;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 256, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return codes;
    }
    if (format == 32) {
        const auto *values = reinterpret_cast<const long *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (values[i] > 0 && values[i] < 256) {
                codes.push_back(static_cast<::KeyCode>(values[i]));
            }
        }
    }
    XFree(data);
    return codes;
}

} // namespace

void X11KeystrokeSynthesizer::restoreMappingsOfAnEarlierRun() {
    x11::installErrorHandlers();
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    {
        const x11::ErrorTrap trap(display);
        int minimum = 0, maximum = 0;
        XDisplayKeycodes(display, &minimum, &maximum);
        for (const auto code : readRemappedKeycodes(display)) {
            if (code < minimum || code > maximum) {
                continue;
            }
            // Only a mapping of the shape typing leaves goes back to none: one symbol, which the
            // server may repeat in the second group's columns.
            int perCode = 0;
            KeySym *syms = XGetKeyboardMapping(display, code, 1, &perCode);
            if (syms == nullptr) {
                continue;
            }
            const bool ours = perCode > 0 && syms[0] != NoSymbol &&
                              std::all_of(syms + 1, syms + perCode, [&](KeySym sym) {
                                  return sym == NoSymbol || sym == syms[0];
                              });
            XFree(syms);
            if (ours) {
                KeySym none = NoSymbol;
                XChangeKeyboardMapping(display, code, 1, &none, 1);
            }
        }
        writeRemappedKeycodes(display, {});
        XSync(display, False);
    }
    XCloseDisplay(display);
}

struct X11KeystrokeSynthesizer::Impl {
    explicit Impl(SyntheticKeyLedger &ledger) : ledger(ledger) {}
    ~Impl() {
        if (display != nullptr) {
            restoreMappings();
            trap.reset();
            XCloseDisplay(display);
        }
    }

    // Opens the connection on first use, on the worker thread.
    bool ready() {
        if (display != nullptr) {
            return !trap->connectionLost();
        }
        if (triedToOpen) {
            return false;
        }
        triedToOpen = true;
        x11::installErrorHandlers();
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return false;
        }
        trap = std::make_unique<x11::ErrorTrap>(display);
        int event = 0, error = 0, major = 0, minor = 0;
        hasXTest = XTestQueryExtension(display, &event, &error, &major, &minor);
        findKeyboards();
        return hasXTest;
    }

    void findKeyboards() { keyboards = x11::openSlaveKeyboards(display); }
    [[nodiscard]] std::set<::KeyCode> keysDownOn(const std::vector<XDevice *> &devices) const {
        return x11::keysDownOn(display, devices);
    }
    [[nodiscard]] std::set<::KeyCode> physicallyHeldKeys() const {
        return keysDownOn(keyboards.physical);
    }
    [[nodiscard]] std::set<::KeyCode> modifierKeys() const { return x11::modifierKeys(display); }

    // A key pressed through XTEST stays down on that device until XTEST releases it, even after the
    // user's own release of the same key: left down, it shifts every later key of every keyboard,
    // and a later press of it through XTEST is dropped as a repeat. So every key the XTEST keyboard
    // has down that no keyboard of the user's holds is released, but for a modifier pressed back
    // while the user's keys wait (its release may be among them, and comes through XTEST too).
    // Answers how many it released.
    int releaseKeysLeftDown(bool sparingModifiers) {
        const auto physical = physicallyHeldKeys();
        const auto modifiers = modifierKeys();
        int released = 0;
        for (const auto code : keysDownOn(keyboards.xtest)) {
            if (!physical.contains(code) && !(sparingModifiers && modifiers.contains(code))) {
                release(code);
                ++released;
            }
        }
        if (released > 0) {
            XSync(display, False);
        }
        return released;
    }

    void press(::KeyCode code) {
        ledger.recordPress(static_cast<tavlo::KeyCode>(code));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    }
    void release(::KeyCode code) { XTestFakeKeyEvent(display, code, False, CurrentTime); }
    void pair(::KeyCode code) {
        press(code);
        release(code);
    }

    // The process of the window that holds the keyboard focus: the focus window or its nearest
    // ancestor that names one, else the active window's; counted as the workspace counts the
    // frontmost application's (x11::windowProcess). None when no window says.
    [[nodiscard]] std::optional<std::int32_t> focusedProcess() const {
        const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
        const Window root = DefaultRootWindow(display);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        const Window named = x11::nearestAncestor(display, focus, [&](Window window) {
            return x11::cardinalProperty(display, window, wmPid, XA_CARDINAL).has_value();
        });
        if (named != 0) {
            return x11::windowProcess(display, named);
        }
        const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        if (const auto active = x11::cardinalProperty(display, root, activeWindow, XA_WINDOW);
            active && *active != 0 &&
            x11::cardinalProperty(display, static_cast<Window>(*active), wmPid, XA_CARDINAL)) {
            return x11::windowProcess(display, static_cast<Window>(*active));
        }
        return std::nullopt;
    }

    // From here until `letServerGo` the X server serves this connection alone: no other client
    // (a window manager, a browser focusing its popup) can move the focus between its check and
    // the keys the check allowed. XTEST keys posted meanwhile are delivered at once, to the focus
    // as checked. Nothing may wait meanwhile for another client (the hook, which reads the keymap
    // on a second connection, an application taking our keys, a read of its field), which the
    // server does not serve until then.
    void holdServer() {
        if (!serverHeld) {
            XGrabServer(display);
            serverHeld = true;
        }
    }
    void letServerGo() {
        if (serverHeld) {
            XUngrabServer(display);
            XFlush(display);
            serverHeld = false;
        }
    }
    // Holds the server when the focus may receive the next posting step; false (the server let
    // go again) when it may not.
    bool holdServerIfFocusAllows() {
        trap->reset();
        holdServer();
        const bool allowed = focusAllows();
        // A window may vanish while its properties are read: that is no failure of the keys.
        XSync(display, False);
        trap->reset();
        if (!allowed) {
            letServerGo();
        }
        return allowed;
    }

    // Whether the focus may receive the next posting step.
    bool focusAllows() {
        const auto expected = expectedProcess.load();
        if (expected != 0) {
            const auto process = focusedProcess();
            if (process && *process != expected) {
                ++focusRefusals;
                return false;
            }
        }
        // Unlike a window that names no process, a focus on no window is refused.
        if (const auto window = expectedWindow.load();
            window != 0 && (x11::focusedTopLevelWindow(display) != window ||
                            anotherWindowAskedToBeActive(window))) {
            ++focusRefusals;
            return false;
        }
        return true;
    }

    // While keys are limited to one window, activation requests are watched for: the EWMH message
    // on the root window that asks the window manager to make a window active, which it does a
    // moment later. An application that asked for another of its windows may route its keys there
    // at once, whatever window the server delivers them to (a Qt application does, as its own
    // request comes back to it): once one asked, no key of ours goes for the rest of the run.
    void watchActivations(std::uint64_t window) {
        if (watchedWindow == window || !ready()) {
            return;
        }
        XSelectInput(display, DefaultRootWindow(display),
                     window != 0 ? StructureNotifyMask | SubstructureNotifyMask : NoEventMask);
        XSync(display, False);
        dropEvents();
        watchedWindow = window;
        activationAsked = false;
    }
    // Reads the events that came since the last look (the caller has synced).
    bool anotherWindowAskedToBeActive(std::uint64_t window) {
        const Atom activate = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == activate &&
                event.xclient.window != window) {
                activationAsked = true;
            }
        }
        return activationAsked;
    }
    void dropEvents() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }

    // Runs `post` with the modifiers down released: those the user's own keyboards hold and those
    // of ours still down on the XTEST keyboard. Afterwards it presses back those the user still
    // holds. Nothing is posted when another process holds the focus now; the server is held from
    // that check until the keys are out (`post` lets it go before it waits for the application).
    // While the hook holds the user's keys, every one is pressed back: the keyboard may already
    // show a modifier up whose release still waits in the hook's queue, and the keys queued before
    // that release must reach the application with the modifier down (a Shift let go after its
    // letter); that release then comes through XTEST too and lets go of ours.
    template <class Post> bool sequence(Post &&post) {
        if (!holdServerIfFocusAllows()) {
            return false;
        }
        leftDown += releaseKeysLeftDown(ledger.userKeysWait());
        const auto modifiers = modifierKeys();
        auto down = physicallyHeldKeys();
        down.merge(keysDownOn(keyboards.xtest));
        KeyCodes held;
        std::copy_if(down.begin(), down.end(), std::back_inserter(held),
                     [&](::KeyCode code) { return modifiers.contains(code); });
        for (const auto code : held) {
            release(code);
        }
        const bool posted = post();
        XSync(display, False);
        if (!held.empty()) {
            const bool queued = ledger.userKeysWait();
            const auto physical = physicallyHeldKeys();
            for (const auto code : held) {
                if (queued || physical.contains(code)) {
                    press(code);
                }
            }
        }
        XSync(display, False);
        letServerGo();
        return posted && !trap->sawAnyError() && !trap->connectionLost();
    }

    [[nodiscard]] ::KeyCode keycodeOf(KeySym keysym) const {
        return XKeysymToKeycode(display, keysym);
    }

    // The key that types `keysym` without modifiers in the current group, if any.
    [[nodiscard]] std::optional<::KeyCode> unmodifiedKey(KeySym keysym) const {
        const auto code = XKeysymToKeycode(display, keysym);
        if (code == 0) {
            return std::nullopt;
        }
        XkbStateRec state{};
        const unsigned group =
            XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
        if (XkbKeycodeToKeysym(display, code, static_cast<int>(group), 0) != keysym) {
            return std::nullopt;
        }
        return code;
    }

    // Keycodes without any symbol, from the top of the range down.
    [[nodiscard]] KeyCodes spareKeycodes() const {
        int minimum = 0, maximum = 0;
        XDisplayKeycodes(display, &minimum, &maximum);
        int perCode = 0;
        KeySym *map = XGetKeyboardMapping(display, static_cast<::KeyCode>(minimum),
                                          maximum - minimum + 1, &perCode);
        KeyCodes spare;
        if (map == nullptr) {
            return spare;
        }
        for (int code = maximum; code >= minimum; --code) {
            const auto *syms = map + static_cast<std::ptrdiff_t>(code - minimum) * perCode;
            if (std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; })) {
                spare.push_back(static_cast<::KeyCode>(code));
            }
        }
        XFree(map);
        return spare;
    }

    // The record goes out ahead of the change on the same connection, so the server never holds a
    // remapped keycode it has no record of.
    void remap(::KeyCode code, KeySym keysym) {
        remapped.insert(code);
        writeRemappedKeycodes(display, remapped);
        XChangeKeyboardMapping(display, code, 1, &keysym, 1);
    }

    void restoreMappings() {
        for (const auto code : remapped) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display, code, 1, &none, 1);
        }
        remapped.clear();
        writeRemappedKeycodes(display, remapped);
        XSync(display, False);
    }

    // Types one burst: every code point needing a spare key gets its own, remapped in place; the
    // mappings stay until every key event has been handled, then go back to no symbol. `before`
    // posts keys that go ahead of the burst's, once every code point has a key: when one has none,
    // no key is posted. The server is let go before the wait for the application.
    bool typeBurst(const std::u32string &points, const std::function<void()> &before = {}) {
        std::map<char32_t, ::KeyCode> keys;
        auto spare = spareKeycodes();
        if (!remapped.empty() && (std::chrono::steady_clock::now() - remappedAt >= kMappingLinger ||
                                  spare.size() < points.size())) {
            restoreMappings();
            spare = spareKeycodes();
        }
        for (const auto point : points) {
            if (keys.contains(point)) {
                continue;
            }
            if (const auto existing = unmodifiedKey(keysymFor(point))) {
                keys[point] = *existing;
                continue;
            }
            if (spare.empty()) {
                restoreMappings();
                return false;
            }
            keys[point] = spare.front();
            remap(spare.front(), keysymFor(point));
            spare.erase(spare.begin());
        }
        XSync(display, False);
        if (before) {
            before();
        }
        for (const auto point : points) {
            pair(keys[point]);
        }
        XSync(display, False);
        letServerGo();
        if (!remapped.empty()) {
            // The field showing the text proves the client has resolved every key of the burst.
            const auto until = std::chrono::steady_clock::now() + kMappingHold;
            auto wait = std::chrono::milliseconds{2};
            for (auto now = std::chrono::steady_clock::now(); now < until;
                 now = std::chrono::steady_clock::now()) {
                std::this_thread::sleep_for(
                    std::min<std::chrono::steady_clock::duration>(wait, until - now));
                if (textTaken && textTaken()) {
                    break;
                }
                wait *= 2;
            }
            remappedAt = std::chrono::steady_clock::now();
        }
        return true;
    }

    SyntheticKeyLedger &ledger;
    Display *display = nullptr;
    std::unique_ptr<x11::ErrorTrap> trap;
    bool triedToOpen = false;
    bool hasXTest = false;
    x11::SlaveKeyboards keyboards;
    int leftDown = 0;  // keys of ours found down and released since the run began
    std::set<::KeyCode> remapped;
    std::chrono::steady_clock::time_point remappedAt; // the end of the last burst that remapped
    std::function<bool()> textTaken;
    bool serverHeld = false;
    std::uint64_t watchedWindow = 0; // activation requests are read while it is not 0
    bool activationAsked = false;    // another window asked to be active since
    std::atomic<std::int32_t> expectedProcess{0};
    std::atomic<std::uint64_t> expectedWindow{0};
    std::atomic<int> focusRefusals{0};
};

X11KeystrokeSynthesizer::X11KeystrokeSynthesizer(SyntheticKeyLedger &ledger)
    : impl_(std::make_unique<Impl>(ledger)) {
    restoreMappingsOfAnEarlierRun();
}

X11KeystrokeSynthesizer::~X11KeystrokeSynthesizer() {
    if (impl_->display != nullptr) {
        x11::closeSlaveKeyboards(impl_->display, impl_->keyboards);
    }
}

bool X11KeystrokeSynthesizer::postKey(SyntheticKey key, bool shift) {
    return post(key, shift, std::nullopt);
}

void X11KeystrokeSynthesizer::expectFocusedProcess(std::int32_t processIdentifier) {
    impl_->expectedProcess = processIdentifier;
}

void X11KeystrokeSynthesizer::expectFocusedWindow(std::uint64_t window) {
    impl_->expectedWindow = window;
    impl_->watchActivations(window);
}

int X11KeystrokeSynthesizer::focusRefusals() const { return impl_->focusRefusals.load(); }

bool X11KeystrokeSynthesizer::postDeletion(MonotonicTime fieldCheckedAt) {
    return post(SyntheticKey::deleteBackward, false, fieldCheckedAt);
}

bool X11KeystrokeSynthesizer::post(SyntheticKey key, bool shift,
                                   std::optional<MonotonicTime> fieldCheckedAt) {
    if (!impl_->ready()) {
        return false;
    }
    const auto code = impl_->keycodeOf(key == SyntheticKey::leftArrow ? XK_Left : XK_BackSpace);
    const auto shiftCode = impl_->keycodeOf(XK_Shift_L);
    if (code == 0 || (shift && shiftCode == 0)) {
        return false;
    }
    if (key == SyntheticKey::deleteBackward) {
        // The user's key may have reached the server but not yet the hook: let the hook read it
        // first.
        (void)impl_->ledger.catchUpWithHook(SyntheticKeyLedger::kHookCatchUpPatience);
        if (!impl_->ledger.claimDeletion(fieldCheckedAt)) {
            return false; // the user typed since the field was read: this one could remove their
                          // letter
        }
    }
    return impl_->sequence([&] {
        if (shift) {
            impl_->press(shiftCode);
        }
        impl_->pair(code);
        if (shift) {
            impl_->release(shiftCode);
        }
        return true;
    });
}

void X11KeystrokeSynthesizer::setTextTakenCheck(std::function<bool()> taken) {
    impl_->textTaken = std::move(taken);
}

void X11KeystrokeSynthesizer::holdUserKeys(bool hold) {
    if (hold) {
        impl_->ledger.holdUserKeys(SyntheticKeyLedger::kHookCatchUpPatience);
    } else {
        impl_->ledger.releaseUserKeys();
    }
}

int X11KeystrokeSynthesizer::releaseKeysLeftDown() {
    // Without a connection yet it pressed nothing. Opening one now could wait on the hook, which
    // holds the server while it hands on the keys it held.
    if (impl_->display == nullptr || !impl_->ready()) {
        return 0;
    }
    // The keys the hook held come back through XTEST when their hold ends, a modifier's release
    // among them: the hook hands them on before it reports the catch-up.
    if (!impl_->ledger.runHolds()) {
        (void)impl_->ledger.catchUpWithHook(SyntheticKeyLedger::kHookCatchUpPatience);
    }
    impl_->trap->reset();
    const int released = std::exchange(impl_->leftDown, 0) + impl_->releaseKeysLeftDown(false);
    impl_->trap->reset();
    return released;
}

bool X11KeystrokeSynthesizer::postText(std::string_view text) {
    if (text.empty()) {
        return postKey(SyntheticKey::deleteBackward, false);
    }
    if (!impl_->ready() || !isValidUtf8(text)) {
        return false;
    }
    const auto points = codePoints(text);
    return impl_->sequence([&] {
        // Bursts as large as the spare keycodes allow; an emoji rarely needs more than a handful.
        // Each later burst checks the focus anew.
        const auto available = std::max<std::size_t>(1, impl_->spareKeycodes().size());
        for (std::size_t start = 0; start < points.size(); start += available) {
            if ((start > 0 && !impl_->holdServerIfFocusAllows()) ||
                !impl_->typeBurst(points.substr(start, available))) {
                return false;
            }
        }
        return true;
    });
}

bool X11KeystrokeSynthesizer::postDeletionsAndText(int deletions, std::string_view text,
                                                   MonotonicTime fieldCheckedAt) {
    if (deletions < 0 || !impl_->ready() || !isValidUtf8(text)) {
        return false;
    }
    const auto backSpace = impl_->keycodeOf(XK_BackSpace);
    if (deletions > 0) {
        if (backSpace == 0) {
            return false;
        }
        (void)impl_->ledger.catchUpWithHook(SyntheticKeyLedger::kHookCatchUpPatience);
        if (!impl_->ledger.claimDeletion(fieldCheckedAt)) {
            return false;
        }
    }
    const auto points = codePoints(text);
    const auto deleteAll = [&] {
        for (int i = 0; i < deletions; ++i) {
            impl_->pair(backSpace);
        }
    };
    // One burst, so the BackSpaces go only once every key of the text has its keycode.
    return impl_->sequence([&] {
        if (points.empty()) {
            deleteAll();
            return true;
        }
        return impl_->typeBurst(points, deleteAll);
    });
}

} // namespace tavlo
