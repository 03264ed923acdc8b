#pragma once

#include <cstdint>
#include <optional>

namespace tavlo {

// The top-level window that held the keyboard focus while the keys of a trigger known from the keys
// alone were typed: the only window the keys of its insertion may reach. The trigger session sets it
// as such a session opens (none: no window could be named, and no key may be posted); the insertion
// reads it for that session's insertion, which may run after the session ended. Main thread.
class KeysOnlyWindow {
public:
    void set(std::optional<std::uint64_t> window) { window_ = window; }
    [[nodiscard]] std::optional<std::uint64_t> window() const { return window_; }

private:
    std::optional<std::uint64_t> window_;
};

} // namespace tavlo
