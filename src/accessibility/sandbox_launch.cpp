/*
 * Reads a process's line of descent from /proc stat lines and decides from two such lines whether
 * one bubblewrap launch started both processes. readProcessLineage opens a handle for each
 * process, hands its stat text to parseProcessStat and follows the parent numbers upward,
 * comparing start times as it goes. launchedTogether works on finished lineages alone and reads
 * nothing from the system. A failed read or parse gives an empty or shorter lineage instead of an
 * error.
 */
#include "accessibility/sandbox_launch.h"

#include <algorithm>
#include <charconv>

#include "foundation/process_handle.h"

namespace tavlo {

namespace {

// /proc/PID/stat is one short line.
constexpr std::size_t kMaximumStatSize = 4096;
// The name the kernel gives bubblewrap's processes (its executable's file name).
constexpr std::string_view kSandboxLauncherName = "bwrap";
// The fields after the name: state (3), parent (4) ... start time (22).
constexpr int kParentField = 4;
constexpr int kStartTimeField = 22;

// The whole text must be the number: "", "12x" and a value too large for the type all give none,
// because from_chars reports an error or stops before the end.
template <class Number> [[nodiscard]] std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<ProcessStat> parseProcessStat(std::string_view stat) {
    // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses, so it ends at the last
    // ')'.
    const auto open = stat.find(" (");
    const auto close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    ProcessStat parsed;
    const auto process = number<std::int32_t>(stat.substr(0, open));
    if (!process || *process <= 0) {
        return std::nullopt;
    }
    // For "12 (a) b) S 1" `open` is 2 and `close` is 8, so the name compared below is the four
    // characters "a) b".
    parsed.process.process = *process;
    parsed.process.sandboxLauncher =
        stat.substr(open + 2, close - open - 2) == kSandboxLauncherName;
    auto rest = stat.substr(close + 1);
    bool parent = false;
    bool start = false;
    // Counting starts at 3 because the number and the name are already consumed. A line cut short
    // before field 22 runs into an empty word and is refused.
    for (int field = 3; field <= kStartTimeField; ++field) {
        // With no further match the search gives npos; the minimum keeps remove_prefix within the
        // text.
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        const auto end = std::min(rest.find_first_of(" \n"), rest.size());
        const auto word = rest.substr(0, end);
        rest.remove_prefix(end);
        if (word.empty()) {
            return std::nullopt;
        }
        if (field == kParentField) {
            const auto value = number<std::int32_t>(word);
            // Parent 0 is valid: it marks a process without a parent and ends the walk in
            // readProcessLineage.
            parent = value.has_value() && *value >= 0;
            parsed.parent = value.value_or(0);
        } else if (field == kStartTimeField) {
            const auto value = number<std::uint64_t>(word);
            start = value.has_value();
            parsed.process.startTime = value.value_or(0);
        }
    }
    if (!parent || !start) {
        return std::nullopt;
    }
    return parsed;
}

bool launchedTogether(const ProcessLineage &first, const ProcessLineage &second,
                      const ProcessLineage &ours) {
    // `second` runs nearest first, so the first match is the nearest common ancestor and settles
    // the answer. A bubblewrap process further up does not count.
    for (const auto &ancestor : second) {
        if (std::find(first.begin(), first.end(), ancestor) != first.end()) {
            return ancestor.sandboxLauncher &&
                   std::find(ours.begin(), ours.end(), ancestor) == ours.end();
        }
    }
    return false;
}

ProcessLineage readProcessLineage(const ProcessHandle &process) {
    const auto stat = process.readProcFile("stat", kMaximumStatSize);
    const auto parsed = stat ? parseProcessStat(*stat) : std::nullopt;
    if (!parsed || parsed->process.process != process.process()) {
        return {};
    }
    ProcessLineage lineage{parsed->process};
    auto parent = parsed->parent;
    while (parent > 0 && lineage.size() < kLongestLineage) {
        const auto handle = ProcessHandle::open(parent);
        const auto parentStat =
            handle ? handle->readProcFile("stat", kMaximumStatSize) : std::nullopt;
        const auto next = parentStat ? parseProcessStat(*parentStat) : std::nullopt;
        // Only a strictly later start is refused, as parent and child can start within the same
        // clock tick.
        if (!next || next->process.process != parent ||
            next->process.startTime > lineage.back().startTime) {
            break;
        }
        lineage.push_back(next->process);
        parent = next->parent;
    }
    return lineage;
}

ProcessLineage readProcessLineage(std::int32_t process) {
    const auto handle = ProcessHandle::open(process);
    return handle ? readProcessLineage(*handle) : ProcessLineage{};
}

} // namespace tavlo
