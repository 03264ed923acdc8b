#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavlo {

// The desktop calls behind the accessibility trust, as the state below uses them.
class AccessibilityBusProbing {
public:
    virtual ~AccessibilityBusProbing() = default;
    // Asks once to hear of every change of the enabled flag and of the bus launcher going or coming
    // back (either may be called on another thread); false when it could not be arranged.
    virtual bool watch(std::function<void(bool enabled)> enabledChanged,
                       std::function<void()> launcherChanged) = 0;
    // Reads the enabled flag; none when the launcher does not answer.
    virtual std::optional<bool> readEnabled() = 0;
    // Whether the connection to the accessibility bus is open (no call: the connection notices
    // by itself when the bus goes away).
    virtual bool connectionOpen() = 0;
    // Looks up the bus, connects and checks that it answers; false when any step fails.
    virtual bool connect() = 0;
};

// Keeps a trust check cheap enough to run every second: the enabled flag is read once and then
// followed through the launcher's change notices, and the bus is looked up and called only while
// no open connection to it exists. Any thread.
class AccessibilityBusState {
public:
    explicit AccessibilityBusState(AccessibilityBusProbing &probe);

    [[nodiscard]] std::optional<bool> enabled();
    [[nodiscard]] bool busAnswers();
    // A change made by this program, known before the launcher's notice arrives.
    void enabledSet(bool enabled);

private:
    struct Shared {
        std::mutex mutex;
        std::optional<bool> enabled;  // guarded by mutex
        std::uint64_t generation = 0; // guarded by mutex; counts notices
    };
    AccessibilityBusProbing &probe_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::mutex watchMutex_;
    bool watching_ = false; // guarded by watchMutex_
};

} // namespace tavlo
