#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// A running process held so that its number cannot come to mean another one: a pidfd, and its
// /proc folder opened while the pidfd still showed it running. What is read through the folder is
// that process's, or nothing once it has ended, even when its number has been given to a new
// process since. A number that another process had already taken when the handle was opened is
// not told apart: callers confirm such a number by other means (the bus still shows the
// connection) right after opening. Any thread; one handle is used by one thread at a time.
class ProcessHandle {
public:
    // None for no process, an ended one, or a kernel without pidfds.
    [[nodiscard]] static std::optional<ProcessHandle> open(std::int32_t process);

    ProcessHandle(ProcessHandle &&other) noexcept;
    ProcessHandle &operator=(ProcessHandle &&other) noexcept;
    ProcessHandle(const ProcessHandle &) = delete;
    ProcessHandle &operator=(const ProcessHandle &) = delete;
    ~ProcessHandle();

    [[nodiscard]] std::int32_t process() const { return process_; }
    // False once the process has ended (a zombie included).
    [[nodiscard]] bool isRunning() const;
    // A file of its /proc folder ("stat", "mountinfo"), at most `maxBytes`; none once the process
    // has ended or the file is larger.
    [[nodiscard]] std::optional<std::string> readProcFile(std::string_view name,
                                                          std::size_t maxBytes) const;
    // Its root folder, what the process sees as "/", as an O_PATH descriptor the caller closes; -1
    // where it cannot be opened (another user's process, an ended one).
    [[nodiscard]] int openRoot() const;

private:
    ProcessHandle(std::int32_t process, int pidfd, int folder);
    void close();

    std::int32_t process_ = 0;
    int pidfd_ = -1;
    int folder_ = -1;
};

} // namespace tavlo
