#pragma once

#include <memory>

#include "foundation/signal.h"

namespace tavlo {

class MainQueue;

// Hears the desktop's keyboard layout changes for the program's whole life, whether or not the
// keyboard hook runs: a new keymap (another layout loaded, a key remapped) and a switch of the
// active layout group. A thread of its own holds its own display; a burst of changes reaches the
// main thread as one notification. Without a display it stays silent. Main thread, except where
// noted.
class X11KeyboardLayoutWatcher {
public:
    explicit X11KeyboardLayoutWatcher(MainQueue &mainQueue);
    ~X11KeyboardLayoutWatcher(); // stops and joins the thread
    X11KeyboardLayoutWatcher(const X11KeyboardLayoutWatcher &) = delete;
    X11KeyboardLayoutWatcher &operator=(const X11KeyboardLayoutWatcher &) = delete;

    [[nodiscard]] bool isWatching() const;

    // Notified on the main thread after the layout changed: re-read the typing keyboard and the
    // shortcut keys (TypingKeyboard::inputSourceChanged, CommandShortcutKeys::refresh).
    Signal<> layoutChanged;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace tavlo
