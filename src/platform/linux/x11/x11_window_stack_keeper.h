#pragma once

#include <memory>

#include "picker_ui/window_stack_keeping.h"

namespace tavlo {

// Keeps an override-redirect window of the program on top of the root window's stack. A thread with
// its own display connection watches the root's children (their mapping, restacking and
// reparenting) while a window is kept, and raises the kept one whenever a viewable window of
// another client stands above it; under GNOME's compositor, which draws such windows in the order
// they were mapped, it maps the window again instead. Doing so from that thread answers a popup
// that maps while the main thread is busy (reading another application over the accessibility bus).
// The thread starts with the first window kept and ends with this object; without a display nothing
// is kept. Main thread.
class SystemWindowStackKeeper final : public WindowStackKeeping {
public:
    SystemWindowStackKeeper();
    ~SystemWindowStackKeeper() override;
    SystemWindowStackKeeper(const SystemWindowStackKeeper &) = delete;
    SystemWindowStackKeeper &operator=(const SystemWindowStackKeeper &) = delete;

    void keepOnTop(std::uint64_t window) override;
    void release(std::uint64_t window) override;

    // Raises (and maps) done since construction, for tests.
    [[nodiscard]] int raiseCount() const;

    struct Watcher;

private:
    std::unique_ptr<Watcher> watcher_;
    bool unavailable_ = false;
};

} // namespace tavlo
