#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavlo {

class ProcessHandle;

// One process of a line of descent, told apart from a later process of the same number by when it
// started.
struct ProcessAncestor {
    std::int32_t process = 0;
    std::uint64_t startTime = 0; // clock ticks after boot
    // Whether it is bubblewrap, which starts every sandbox of one launch (and stays their parent).
    bool sandboxLauncher = false;
    friend bool operator==(const ProcessAncestor &, const ProcessAncestor &) = default;
};

// A process, then its parent, its parent's parent... up to the first process of the system, nearest
// first.
using ProcessLineage = std::vector<ProcessAncestor>;

// What /proc/PID/stat tells of a process: its number, start, parent and whether it is bubblewrap;
// none for a malformed line.
struct ProcessStat {
    ProcessAncestor process;
    std::int32_t parent = 0;
};
[[nodiscard]] std::optional<ProcessStat> parseProcessStat(std::string_view stat);

// Whether two processes were started by one sandbox launch: their nearest common ancestor is the
// bubblewrap process that started them (Flatpak starts an application's accessibility-bus proxy
// from the process that then becomes the application's bubblewrap) and none of `ours` (the lineage
// of this program: whatever started it started every application of the session). A sandbox
// information file says what its process claims to be; this says what no process can claim, as no
// process chooses its ancestors. False when either lineage is empty.
[[nodiscard]] bool launchedTogether(const ProcessLineage &first, const ProcessLineage &second,
                                    const ProcessLineage &ours);

// The lineage of a running process, held by its handle and each ancestor by one of its own while
// read; it ends early where an ancestor ended meanwhile (a parent that started after its child is
// another process that took the number). At most kLongestLineage processes. Any thread.
inline constexpr std::size_t kLongestLineage = 32;
[[nodiscard]] ProcessLineage readProcessLineage(const ProcessHandle &process);
[[nodiscard]] ProcessLineage readProcessLineage(std::int32_t process);

} // namespace tavlo
