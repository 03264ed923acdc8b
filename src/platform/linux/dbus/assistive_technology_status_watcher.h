#pragma once

#include <functional>
#include <memory>

namespace tavlo {

// Calls `changed` whenever the accessibility bus launcher reports a change of its properties
// (org.a11y.Status.IsEnabled among them) on the session bus, so trust is read again at once instead
// of at the next poll. Without a session bus it stays silent. Main thread (the GLib main context
// the Qt event loop runs).
class AssistiveTechnologyStatusWatcher {
public:
    explicit AssistiveTechnologyStatusWatcher(std::function<void()> changed);
    ~AssistiveTechnologyStatusWatcher();
    AssistiveTechnologyStatusWatcher(const AssistiveTechnologyStatusWatcher &) = delete;
    AssistiveTechnologyStatusWatcher &operator=(const AssistiveTechnologyStatusWatcher &) = delete;

    [[nodiscard]] bool isWatching() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace tavlo
