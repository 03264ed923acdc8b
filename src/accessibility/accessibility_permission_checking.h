#pragma once

#include <optional>
#include <string_view>

namespace tavlo {

// The conditions of trust, in the order they are checked.
enum class TrustCheck {
    busConnection,        // the launcher names the accessibility bus, and the bus answers
    accessibilityEnabled, // assistive technologies are enabled on the desktop
    registry,             // the program's own accessibility connection is registered and up
    inputExtensions,      // the display offers what the keyboard path needs
};

[[nodiscard]] constexpr std::string_view trustCheckName(TrustCheck check) {
    switch (check) {
    case TrustCheck::busConnection:
        return "busConnection";
    case TrustCheck::accessibilityEnabled:
        return "accessibilityEnabled";
    case TrustCheck::registry:
        return "registry";
    case TrustCheck::inputExtensions:
        return "inputExtensions";
    }
    return "unknown";
}

// One answer of the checker: trusted, or the first condition found missing (none when the checker
// cannot tell).
struct TrustAnswer {
    bool trusted = false;
    std::optional<TrustCheck> failed;
    friend bool operator==(const TrustAnswer &, const TrustAnswer &) = default;
};

// Whether the desktop lets this process read and drive other applications: the accessibility bus
// answers, assistive technologies are enabled on it, and the display offers the input extensions the
// keyboard path needs. The system checker may be asked from any thread.
class AccessibilityPermissionChecking {
public:
    virtual ~AccessibilityPermissionChecking() = default;
    [[nodiscard]] virtual bool isTrusted() const = 0;
    // The same question, answered with the condition that failed.
    [[nodiscard]] virtual TrustAnswer checkTrust() const { return {isTrusted(), std::nullopt}; }
};

} // namespace tavlo
