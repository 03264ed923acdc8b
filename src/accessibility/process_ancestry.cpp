#include "accessibility/process_ancestry.h"

#include <charconv>
#include <string>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/file_io.h"

namespace tavlo {

namespace {

// A stat line is a few hundred bytes; the command name is at most 64.
constexpr std::size_t kMaximumStatSize = 4096;
// Fields after the command name: state (3), parent (4), ... start time (22).
constexpr int kParentField = 4;
constexpr int kStartTimeField = 22;

template <class Number> [[nodiscard]] std::optional<Number> statNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Closes the descriptor it holds.
class HeldProcess {
public:
    explicit HeldProcess(int fd) : fd_(fd) {}
    ~HeldProcess() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldProcess(const HeldProcess &) = delete;
    HeldProcess &operator=(const HeldProcess &) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::optional<ProcessLineage> parseProcessStat(std::string_view stat) {
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string_view::npos || stat.find('(') > nameEnd) {
        return std::nullopt;
    }
    auto rest = stat.substr(nameEnd + 1);
    std::optional<std::int32_t> parent;
    std::optional<std::uint64_t> startTime;
    // The command name is field 2; `rest` starts with the space before field 3.
    for (int field = 3; field <= kStartTimeField; ++field) {
        if (rest.empty() || rest.front() != ' ') {
            return std::nullopt;
        }
        rest.remove_prefix(1);
        const auto end = std::min(rest.find(' '), rest.find('\n'));
        const auto value = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (field == kParentField) {
            parent = statNumber<std::int32_t>(value);
        } else if (field == kStartTimeField) {
            startTime = statNumber<std::uint64_t>(value);
        }
    }
    if (!parent || !startTime || *parent < 0) {
        return std::nullopt;
    }
    return ProcessLineage{*parent, *startTime};
}

bool isInProcessTree(std::int32_t process, std::int32_t root,
                     const std::function<std::optional<ProcessLineage>(std::int32_t)> &lineageOf) {
    if (root <= 1 || process <= 0) {
        return false;
    }
    std::optional<std::uint64_t> childStart;
    for (int generation = 0; generation <= kMaximumProcessGenerations; ++generation) {
        const auto lineage = lineageOf(process);
        if (!lineage || (childStart && lineage->startTime > *childStart)) {
            return false;
        }
        if (process == root) {
            return true;
        }
        if (lineage->parent <= 1 || lineage->parent == process) {
            return false;
        }
        childStart = lineage->startTime;
        process = lineage->parent;
    }
    return false;
}

std::optional<ProcessLineage> readProcessLineage(std::int32_t process) {
    if (process <= 0) {
        return std::nullopt;
    }
    const HeldProcess held(static_cast<int>(::syscall(SYS_pidfd_open, process, 0)));
    if (held.get() < 0) {
        return std::nullopt;
    }
    const auto stat =
        readForeignFile("/proc/" + std::to_string(process) + "/stat", kMaximumStatSize);
    // A pidfd turns readable once its process has ended: the number may belong to another by now.
    pollfd ended{held.get(), POLLIN, 0};
    if (!stat || ::poll(&ended, 1, 0) != 0) {
        return std::nullopt;
    }
    return parseProcessStat(*stat);
}

bool isInProcessTree(std::int32_t process, std::int32_t root) {
    return isInProcessTree(process, root, [](std::int32_t p) { return readProcessLineage(p); });
}

} // namespace tavlo
