/*
 * Keeps the latest debug events in a fixed-size ring in memory and turns numbers and rectangles
 * into short text for event fields. Each recorded event goes into the ring, and once collecting
 * has begun also into a separate pending queue that takePending empties in batches. One mutex
 * guards the ring, the queue and both handlers. Methods ending in Locked don't take it themselves
 * and rely on their caller for that.
 */
#include "debug_log/debug_log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>

namespace tavlo {

std::string_view rawValue(DebugEvent::Level level) {
    switch (level) {
    case DebugEvent::Level::info:
        return "info";
    case DebugEvent::Level::warning:
        return "warning";
    case DebugEvent::Level::error:
        return "error";
    }
    // Reached only by a value outside the enumeration, which a cast can produce.
    return "info";
}

// The inverse of rawValue. The match is exact and case-sensitive, so "Info" or an empty text gives
// nullopt.
std::optional<DebugEvent::Level> parseDebugEventLevel(std::string_view raw) {
    if (raw == "info")
        return DebugEvent::Level::info;
    if (raw == "warning")
        return DebugEvent::Level::warning;
    if (raw == "error")
        return DebugEvent::Level::error;
    return std::nullopt;
}

DebugLog::DebugLog(const Clock &clock) : clock_(clock), createdAt_(clock.now()) {
    buffer_.reserve(kCapacity);
}

// Fields of both kinds end up in one list, the plain ones first; only the flag set here tells the
// sensitive ones apart afterwards.
void DebugLog::record(std::string_view name, DebugEvent::Level level, const DebugFields &fields,
                      const DebugFields &sensitiveFields) {
    DebugEvent event{clock_.now(), std::string(name), level, {}};
    event.fields.reserve(fields.size() + sensitiveFields.size());
    for (const auto &[key, value] : fields) {
        event.fields.push_back({key, value, false, std::nullopt});
    }
    for (const auto &[key, value] : sensitiveFields) {
        event.fields.push_back({key, value, true, std::nullopt});
    }
    EventHandler handler;
    {
        const std::lock_guard guard(mutex_);
        if (collectsPending_) {
            // The arrival handler runs only when the queue goes from empty to non-empty, so a
            // burst of records causes one call until takePending empties the queue. It runs with
            // the mutex held, so it must not wait for work that needs this log.
            const bool firstWaiting = pending_.empty();
            pending_.push_back(event);
            if (firstWaiting && pendingArrivalHandler_) {
                pendingArrivalHandler_();
            }
            // A deque drops the oldest in constant time: between flushes, or after the store
            // stopped, every record would otherwise shift the whole list.
            while (pending_.size() > kCapacity) {
                pending_.pop_front();
            }
        }
        // Copied under the lock and called after it is released, so a slow handler doesn't hold up
        // other threads. A handler replaced meanwhile may still get this event.
        handler = diagnosticsHandler_;
        if (handler) {
            appendLocked(event);
        } else {
            appendLocked(std::move(event));
        }
    }
    if (handler) {
        handler(event);
    }
}

// While the ring fills, head_ stays 0. Once full, head_ is the slot of the oldest event, which the
// next one overwrites: with room for 4, a fifth event lands in slot 0 and head_ becomes 1.
void DebugLog::appendLocked(DebugEvent event) {
    if (buffer_.size() < kCapacity) {
        buffer_.push_back(std::move(event));
    } else {
        buffer_[head_] = std::move(event);
        head_ = (head_ + 1) % kCapacity;
    }
}

// Oldest first: the part from head_ to the end, then the part before it. In a ring not yet full
// the second part is empty.
std::vector<DebugEvent> DebugLog::chronologicalLocked() const {
    std::vector<DebugEvent> events;
    events.reserve(buffer_.size());
    events.insert(events.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_),
                  buffer_.end());
    events.insert(events.end(), buffer_.begin(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
    return events;
}

std::vector<DebugEvent> DebugLog::chronologicalEvents() const { return chronologicalLocked(); }

std::vector<DebugEvent> DebugLog::snapshot() const {
    const std::lock_guard guard(mutex_);
    return chronologicalLocked();
}

void DebugLog::setDiagnosticsHandler(EventHandler handler) {
    const std::lock_guard guard(mutex_);
    diagnosticsHandler_ = std::move(handler);
}

void DebugLog::setPendingArrivalHandler(std::function<void()> handler) {
    const std::lock_guard guard(mutex_);
    pendingArrivalHandler_ = std::move(handler);
}

void DebugLog::beginCollectingPending() {
    const std::lock_guard guard(mutex_);
    collectsPending_ = true;
}

// Only the swap needs the lock; the events are moved into the vector after it is released. The
// ring keeps its own copies.
std::vector<DebugEvent> DebugLog::takePending() {
    std::deque<DebugEvent> taken;
    {
        const std::lock_guard guard(mutex_);
        taken.swap(pending_);
    }
    return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

// Puts earlier events before those already held and keeps the newest that fit: with room for 4,
// restoring A B C while D E are held leaves B C D E. The pending queue is not touched, so restored
// events are not queued again.
void DebugLog::restore(std::vector<DebugEvent> events) {
    const std::lock_guard guard(mutex_);
    auto current = chronologicalLocked();
    buffer_.clear();
    head_ = 0;
    events.insert(events.end(), std::make_move_iterator(current.begin()),
                  std::make_move_iterator(current.end()));
    const auto keep = std::min(kCapacity, events.size());
    for (auto it = events.end() - static_cast<std::ptrdiff_t>(keep); it != events.end(); ++it) {
        appendLocked(std::move(*it));
    }
}

void DebugLog::removeAllEvents() {
    const std::lock_guard guard(mutex_);
    buffer_.clear();
    head_ = 0;
    pending_.clear();
}

namespace {

// std::to_chars never looks at the C locale: the Qt program sets LC_NUMERIC from the environment,
// and "%.1f" would then write "20,5" into field values under a German locale. The buffer holds the
// fixed form of the largest double.
std::string formatted(double number, std::chars_format format, int precision) {
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, number, format, precision);
    if (error != std::errc{}) {
        return "?";
    }
    return std::string(buffer, end);
}

} // namespace

std::string debugNumberDescription(double number) {
    if (std::isnan(number)) {
        return "nan";
    }
    if (std::isinf(number)) {
        return number > 0 ? "inf" : "-inf";
    }
    const double rounded = std::round(number);
    // Beyond the range of a 64-bit integer there is no integer text to give; fall back to the
    // general form ("1e+300").
    if (std::fabs(rounded) >= 9.2e18) {
        // The limit lies just below 2^63 (about 9.22e18), which keeps the cast to long long below
        // in range.
        return formatted(number, std::chars_format::general, 6);
    }
    if (rounded == number) {
        // Whole numbers lose their decimals, so 3.0 gives "3" while 20.5 gives "20.5".
        return std::to_string(static_cast<long long>(rounded));
    }
    return formatted(number, std::chars_format::fixed, 1);
}

std::string debugDecimalDescription(double number, int decimals) {
    if (std::isnan(number)) {
        return "nan";
    }
    if (std::isinf(number)) {
        return number > 0 ? "inf" : "-inf";
    }
    // Unlike debugNumberDescription, this keeps trailing zeros: 2.0 with two decimals gives
    // "2.00". The clamp also bounds the text to what the buffer in formatted can hold.
    return formatted(number, std::chars_format::fixed, std::clamp(decimals, 0, 17));
}

std::string debugRectDescription(const DebugRect &rect) {
    if (rect.isNull) {
        return "null";
    }
    // Position, then size: "0,20.5 100×40".
    return debugNumberDescription(rect.x) + "," + debugNumberDescription(rect.y) + " " +
           debugNumberDescription(rect.width) + "\u00D7" + debugNumberDescription(rect.height);
}

} // namespace tavlo
