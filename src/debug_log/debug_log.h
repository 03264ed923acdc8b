#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/clock.h"

namespace tavlo {

// One recorded diagnostic event.
struct DebugEvent {
    enum class Level { info, warning, error };

    struct Field {
        std::string key;
        std::string value;
        bool isSensitive = false;
        // Character count of a sensitive value that is no longer held (read back from the files).
        std::optional<std::size_t> withheldLength;
        friend bool operator==(const Field &, const Field &) = default;
    };

    WallTime date;
    std::string name;
    Level level = Level::info;
    std::vector<Field> fields; // plain fields in the caller's order, then the sensitive ones

    friend bool operator==(const DebugEvent &, const DebugEvent &) = default;
};

[[nodiscard]] std::string_view rawValue(DebugEvent::Level level);
[[nodiscard]] std::optional<DebugEvent::Level> parseDebugEventLevel(std::string_view raw);

using DebugFields = std::vector<std::pair<std::string, std::string>>;

// The process-wide journal of diagnostic events: a ring of the newest 1,000 in memory, and a queue
// of pending events for the files once the store collects them. Values of sensitive fields stay in
// memory; only their length reaches the files. Any thread; locks internally.
class DebugLog {
public:
    static constexpr std::size_t kCapacity = 1000;
    using EventHandler = std::function<void(const DebugEvent &)>;

    explicit DebugLog(const Clock &clock);
    DebugLog(const DebugLog &) = delete;
    DebugLog &operator=(const DebugLog &) = delete;

    void record(std::string_view name, DebugEvent::Level level = DebugEvent::Level::info,
                const DebugFields &fields = {}, const DebugFields &sensitiveFields = {});

    // The caller holds lock() around this call.
    [[nodiscard]] std::vector<DebugEvent> chronologicalEvents() const;
    [[nodiscard]] std::mutex &lock() const { return mutex_; }
    // A copy of the ring, oldest first, taking the lock itself.
    [[nodiscard]] std::vector<DebugEvent> snapshot() const;
    [[nodiscard]] WallTime createdAt() const { return createdAt_; }

    // Installs (or with an empty function removes) the receiver of every recorded event; it is
    // called on the recording thread after the lock is released. The receiver decides which events
    // matter to it.
    void setDiagnosticsHandler(EventHandler handler);

    void beginCollectingPending();
    // Installs (or with an empty function removes) what is told when a pending event arrives while
    // none was waiting. It is called with the log's lock held, so once removed it is never called
    // again: it must only hand work on (to a queue), never touch the log.
    void setPendingArrivalHandler(std::function<void()> handler);
    [[nodiscard]] std::vector<DebugEvent> takePending();
    // Merges events read back from the files (oldest first) in front of this run's events.
    void restore(std::vector<DebugEvent> events);
    void removeAllEvents();

private:
    void appendLocked(DebugEvent event);
    [[nodiscard]] std::vector<DebugEvent> chronologicalLocked() const;

    const Clock &clock_;
    WallTime createdAt_;
    mutable std::mutex mutex_;
    std::vector<DebugEvent> buffer_;              // guarded by mutex_
    std::size_t head_ = 0;                        // guarded by mutex_
    std::deque<DebugEvent> pending_;              // guarded by mutex_
    bool collectsPending_ = false;                // guarded by mutex_
    EventHandler diagnosticsHandler_;             // guarded by mutex_
    std::function<void()> pendingArrivalHandler_; // guarded by mutex_
};

// "10,20.5 300×40.7"; a null rectangle is "null".
struct DebugRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool isNull = false;
};
[[nodiscard]] std::string debugRectDescription(const DebugRect &rect);
// Whole numbers without decimals ("2", "-0.0" -> "0"), others with one decimal place.
[[nodiscard]] std::string debugNumberDescription(double number);
// A fixed number of decimals, as "%.1f" in the C locale ("12.0", "0.250"); never a decimal comma,
// whatever locale the process runs in. The fields' one number formatter beside the one above.
[[nodiscard]] std::string debugDecimalDescription(double number, int decimals);

} // namespace tavlo
