/*
 * Keeps one record of errors per Display in a map behind a mutex: Xlib's callbacks write it and
 * ErrorTrap reads it. A trap adds a fresh record when built and erases it when destroyed, so a
 * display is trapped just as long as its trap lives. Xlib delivers protocol errors as it reads
 * from the connection, so a caller resets the trap, sends requests, makes a round trip such as
 * XSync and only then asks what was seen.
 */
#include "platform/linux/x11/x11_error_trap.h"

#include <map>
#include <mutex>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace tavlo::x11 {
namespace {

struct Record {
    bool accessError = false;
    bool anyError = false;
    bool lost = false;
};

std::mutex &recordsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<Display *, Record> &records() { // guarded by recordsMutex()
    static std::map<Display *, Record> map;
    return map;
}

XErrorHandler &previousHandler() {
    static XErrorHandler handler = nullptr;
    return handler;
}

int onError(Display *display, XErrorEvent *error) {
    {
        // The lock ends with this block, so the earlier handler below never runs under it.
        const std::lock_guard lock(recordsMutex());
        if (const auto found = records().find(display); found != records().end()) {
            found->second.anyError = true;
            // Sticky: a BadAccess followed by a BadWindow still reads as an access error until
            // reset().
            found->second.accessError = found->second.accessError || error->error_code == BadAccess;
            return 0;
        }
    }
    const auto previous = previousHandler();
    return previous != nullptr ? previous(display, error) : 0;
}

void onConnectionLost(Display *display, void *) {
    const std::lock_guard lock(recordsMutex());
    records()[display].lost = true;
}

} // namespace

void initializeThreads() {
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

bool keepInputExtensionRecord() {
    // The static's initializer runs once and concurrent callers wait for it; a failed open is
    // remembered too and not retried.
    static const bool kept = [] {
        initializeThreads();
        Display *display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return false;
        }
        installErrorHandlers();
        {
            // Any XInput request makes the record; the answer does not matter.
            const ErrorTrap trap(display);
            int major = 2, minor = 2;
            (void)XIQueryVersion(display, &major, &minor);
        }
        // Never closed: the process ends with it.
        return true;
    }();
    return kept;
}

void installErrorHandlers() {
    initializeThreads();
    static std::once_flag once;
    // Once only: a second call would get onError back as the previous handler, and onError would
    // then call itself without end.
    std::call_once(once, [] { previousHandler() = XSetErrorHandler(onError); });
}

ErrorTrap::ErrorTrap(Display *display) : display_(display) {
    installErrorHandlers();
    {
        const std::lock_guard lock(recordsMutex());
        // Keep one trap per display at a time: a second would wipe the first one's flags, and the
        // first destroyed would erase the record both use.
        records()[display] = Record{};
    }
    // Replaces Xlib's default exit, so the Xlib call that hit the dead connection returns to its
    // caller, which must then check connectionLost().
    XSetIOErrorExitHandler(display, onConnectionLost, nullptr);
}

ErrorTrap::~ErrorTrap() {
    const std::lock_guard lock(recordsMutex());
    records().erase(display_);
}

void ErrorTrap::reset() {
    const std::lock_guard lock(recordsMutex());
    auto &record = records()[display_];
    // The lost flag stays set, as a broken connection does not come back.
    record.accessError = false;
    record.anyError = false;
}

bool ErrorTrap::sawAccessError() const {
    const std::lock_guard lock(recordsMutex());
    return records()[display_].accessError;
}

bool ErrorTrap::sawAnyError() const {
    const std::lock_guard lock(recordsMutex());
    return records()[display_].anyError;
}

bool ErrorTrap::connectionLost() const {
    const std::lock_guard lock(recordsMutex());
    return records()[display_].lost;
}

void ErrorTrap::markConnectionLost() {
    const std::lock_guard lock(recordsMutex());
    records()[display_].lost = true;
}

} // namespace tavlo::x11
