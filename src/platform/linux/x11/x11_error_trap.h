#pragma once

struct _XDisplay;

namespace tavlo::x11 {

// Xlib reports protocol errors asynchronously through one process-wide handler, and ends the
// process on a lost connection unless the display has an exit handler of its own. The trap collects
// the errors of one Display (the others go on to the handler that was installed before) and turns a
// lost connection into a flag. Any thread; locks internally. Every X11 connection of the program
// has a trap: there is one handler chain for the whole process.
void installErrorHandlers();

// Makes Xlib safe for the program's several X11 threads. Call first thing in main(), before any
// display is opened; later calls do nothing.
void initializeThreads();

// libXi keeps one record for the whole process and frees it, without a lock, when the last display
// that used XInput closes; a thread starting XInput on a display of its own at that moment (the
// access probe while the keyboard hook's display closes at quit) would use it after it is freed.
// Opens a connection that uses XInput and stays open for the life of the process, so the record
// never goes. Call in main() after initializeThreads(), before any thread uses XInput; later calls
// do nothing. Answers whether the connection is open (false without an X display).
bool keepInputExtensionRecord();

class ErrorTrap {
public:
    explicit ErrorTrap(_XDisplay *display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    void reset();
    [[nodiscard]] bool sawAccessError() const;
    [[nodiscard]] bool sawAnyError() const;
    [[nodiscard]] bool connectionLost() const;
    void markConnectionLost();

private:
    _XDisplay *display_;
};

} // namespace tavlo::x11
