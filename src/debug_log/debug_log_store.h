#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "foundation/executor.h"

namespace tavlo {

// Keeps the debug log across restarts: JSON-lines files in one folder ("events.jsonl" for the
// newest events, "events.1.jsonl" for older ones, at most about 1,000,000 bytes each, seven days
// kept), read back into the log's ring at start, and a "running" marker that tells whether the
// previous run ended without the orderly stop. Values of sensitive fields never reach the files,
// only their length. The folder is owner-only (0700), the files 0600.
//
// Every file operation runs on `queue` (the serial "io.orvane.tavlo.debug-log-store" queue in the
// program), so recording on any thread never waits for the disk. The flush timer runs on that queue
// too, so the events before and during a hang of the main thread still reach the disk. start(),
// stop() and clear() wait for their work: call them on the main thread, never from `queue`.
// File-system failures are not reported to the user: the store carries on with what it has. A
// failed append is cut off again, so it never leaves a fragment that swallows the next line; a
// folder that cannot be written is recorded once ("debugLog.persistenceOff") and the log stays in
// memory.
class DebugLogStore {
public:
    static constexpr std::uintmax_t kMaximumFileSize = 1'000'000;
    static constexpr auto kRetention = std::chrono::seconds{604'800};
    static constexpr auto kDefaultFlushInterval = std::chrono::seconds{5};
    static constexpr std::string_view kQueueName = "io.orvane.tavlo.debug-log-store";
    static constexpr std::string_view kEventsFile = "events.jsonl";
    static constexpr std::string_view kOlderEventsFile = "events.1.jsonl";
    static constexpr std::string_view kRunningMarker = "running";

    static constexpr std::string_view kPersistenceOffEvent = "debugLog.persistenceOff";

    DebugLogStore(DebugLog &log, const Clock &clock, SerialQueue &queue,
                  std::filesystem::path directory);
    ~DebugLogStore(); // cancels the timer and waits for queued file work
    DebugLogStore(const DebugLogStore &) = delete;
    DebugLogStore &operator=(const DebugLogStore &) = delete;

    // Reads back and compacts the files, restores their events into the log, starts collecting new
    // events and, with an interval, writes each event within that interval of its recording. True
    // when the previous run left its "running" marker behind.
    [[nodiscard]] bool start(std::optional<std::chrono::milliseconds> flushInterval);
    // Writes what is pending and removes the marker. Later events stay in memory only.
    void stop();
    // Deletes every recorded event in memory and on disk; the store stays started.
    void clear();
    // Hands a flush to the queue without waiting for it. The timer's own path; any thread.
    void requestFlush();

    [[nodiscard]] const std::filesystem::path &directory() const { return directory_; }

    // One line of an events file, without its line feed. Sensitive values are replaced by their
    // length in characters.
    [[nodiscard]] static std::string encodeLine(const DebugEvent &event);
    // An event from one line; absent for a line that does not decode or holds an unknown level.
    [[nodiscard]] static std::optional<DebugEvent> decodeLine(std::string_view line);

private:
    // Everything below runs on queue_.
    bool prepare();
    void persistenceFailed(std::string_view step, int error);
    [[nodiscard]] std::vector<DebugEvent> readBack() const;
    void compact(const std::vector<DebugEvent> &events) const;
    void flush();
    void rotateIfNeeded(std::uintmax_t incomingBytes) const;
    void append(std::string_view bytes);
    [[nodiscard]] bool createRunningMarker() const;
    [[nodiscard]] bool ensureDirectory() const;
    [[nodiscard]] std::filesystem::path file(std::string_view name) const {
        return directory_ / name;
    }

    void scheduleFlush();

    DebugLog &log_;
    const Clock &clock_;
    SerialQueue &queue_;
    std::filesystem::path directory_;
    std::optional<std::chrono::milliseconds> flushInterval_; // queue_
    ScheduledTask timer_;                                    // queue_
    bool flushScheduled_ = false;                            // queue_
    bool persistenceOffRecorded_ = false;                    // queue_
};

} // namespace tavlo
