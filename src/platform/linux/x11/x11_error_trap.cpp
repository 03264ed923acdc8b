#include "platform/linux/x11/x11_error_trap.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>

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
        const std::lock_guard lock(recordsMutex());
        if (const auto found = records().find(display); found != records().end()) {
            found->second.anyError = true;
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

void installErrorHandlers() {
    initializeThreads();
    static std::once_flag once;
    std::call_once(once, [] { previousHandler() = XSetErrorHandler(onError); });
}

ErrorTrap::ErrorTrap(Display *display) : display_(display) {
    installErrorHandlers();
    {
        const std::lock_guard lock(recordsMutex());
        records()[display] = Record{};
    }
    XSetIOErrorExitHandler(display, onConnectionLost, nullptr);
}

ErrorTrap::~ErrorTrap() {
    const std::lock_guard lock(recordsMutex());
    records().erase(display_);
}

void ErrorTrap::reset() {
    const std::lock_guard lock(recordsMutex());
    auto &record = records()[display_];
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
