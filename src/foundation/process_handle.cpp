/*
 * Ties a process number to two descriptors, a pidfd and the process's /proc folder, and reads that
 * process's files through them. The pidfd answers whether the process still runs, and the folder
 * is the base for opening files. The order matters: opening and reading come first and the running
 * check last, so that a result is handed out only if the process was still there afterwards.
 */
#include "foundation/process_handle.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavlo {

std::optional<ProcessHandle> ProcessHandle::open(std::int32_t process) {
    if (process <= 0) {
        return std::nullopt;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process), 0));
    if (pidfd < 0) {
        return std::nullopt;
    }
    const auto path = "/proc/" + std::to_string(process);
    const int folder = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Owns both descriptors from here on, so the early return below closes whatever was opened.
    ProcessHandle handle(process, pidfd, folder);
    // Running after the folder was opened: the folder is the pidfd's process, not one that took
    // its number since.
    if (folder < 0 || !handle.isRunning()) {
        return std::nullopt;
    }
    return handle;
}

ProcessHandle::ProcessHandle(std::int32_t process, int pidfd, int folder)
    : process_(process), pidfd_(pidfd), folder_(folder) {}

ProcessHandle::ProcessHandle(ProcessHandle &&other) noexcept
    : process_(other.process_), pidfd_(std::exchange(other.pidfd_, -1)),
      folder_(std::exchange(other.folder_, -1)) {}

ProcessHandle &ProcessHandle::operator=(ProcessHandle &&other) noexcept {
    if (this != &other) {
        // The descriptors held so far are closed before the other handle's are taken over.
        close();
        process_ = other.process_;
        pidfd_ = std::exchange(other.pidfd_, -1);
        folder_ = std::exchange(other.folder_, -1);
    }
    return *this;
}

ProcessHandle::~ProcessHandle() { close(); }

void ProcessHandle::close() {
    if (pidfd_ >= 0) {
        ::close(pidfd_);
        pidfd_ = -1;
    }
    if (folder_ >= 0) {
        ::close(folder_);
        folder_ = -1;
    }
}

bool ProcessHandle::isRunning() const {
    if (pidfd_ < 0) {
        return false;
    }
    // A pidfd becomes readable when its process ends.
    pollfd poller{pidfd_, POLLIN, 0};
    // With a zero timeout poll answers at once: 0 means still running. A failure other than an
    // interruption counts as not running.
    int result = 0;
    do {
        result = ::poll(&poller, 1, 0);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

std::optional<std::string> ProcessHandle::readProcFile(std::string_view name,
                                                       std::size_t maxBytes) const {
    if (folder_ < 0) {
        return std::nullopt;
    }
    const std::string relative(name);
    const int fd = ::openat(folder_, relative.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // One byte more than allowed: with a limit of 4096, a 4097th byte shows that the file is too
    // large, while exactly 4096 pass.
    std::string contents(maxBytes + 1, '\0');
    std::size_t read = 0;
    bool failed = false;
    // A read may return only part of the file, so it repeats until the end, an error or a full
    // buffer.
    while (read < contents.size()) {
        const auto result = ::read(fd, contents.data() + read, contents.size() - read);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        failed = result < 0;
        if (result <= 0) {
            break;
        }
        read += static_cast<std::size_t>(result);
    }
    ::close(fd);
    // Read while it still ran: what was read is that process's.
    if (failed || read > maxBytes || !isRunning()) {
        return std::nullopt;
    }
    contents.resize(read);
    return contents;
}

int ProcessHandle::openRoot() const {
    return folder_ < 0 ? -1 : ::openat(folder_, "root", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace tavlo
