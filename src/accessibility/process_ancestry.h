#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tavlo {

// What a process's descent is judged by, as /proc/PID/stat tells it.
struct ProcessLineage {
    std::int32_t parent = 0;
    // Clock ticks after boot.
    std::uint64_t startTime = 0;
    friend bool operator==(const ProcessLineage &, const ProcessLineage &) = default;
};

// The parent and start time of a /proc/PID/stat line; none for a malformed one. The command name
// in parentheses may hold spaces and parentheses itself: the fields are counted from its last ')'.
[[nodiscard]] std::optional<ProcessLineage> parseProcessStat(std::string_view stat);

// Generations looked up before giving up: a browser's page runs three below its window's process
// (the sandbox launcher twice, then the page or its bus proxy).
inline constexpr int kMaximumProcessGenerations = 16;

// Whether `process` is `root` or one of its descendants, each generation read through `lineageOf`.
// A process number can be reused once its process is gone: a parent that started after its child
// is another process than the child's parent, and the chain ends there. None of 0, 1 (which every
// orphan ends at) or a negative number is ever a root.
[[nodiscard]] bool
isInProcessTree(std::int32_t process, std::int32_t root,
                const std::function<std::optional<ProcessLineage>(std::int32_t)> &lineageOf);

// The lineage of a live process, read while the process is held by a pidfd, so that a number reused
// during the read gives nothing rather than another process's parent. Any thread.
[[nodiscard]] std::optional<ProcessLineage> readProcessLineage(std::int32_t process);

// isInProcessTree over the processes running now. Any thread.
[[nodiscard]] bool isInProcessTree(std::int32_t process, std::int32_t root);

} // namespace tavlo
