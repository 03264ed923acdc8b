#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/process_handle.h"

namespace tavlo {

// Which sandbox a process runs in, as Flatpak tells the desktop's services: the keyfile it binds at
// /.flatpak-info in each sandbox it starts for one run of an application (the application and its
// accessibility-bus proxy alike), naming the application (`[Application] name`) and that run
// (`[Instance] instance-id`). Two processes that see the same identity belong to one instance of
// one application, whatever their windows are called or how large they are drawn.
struct SandboxIdentity {
    std::string application;
    std::string instance;
    friend bool operator==(const SandboxIdentity &, const SandboxIdentity &) = default;
};

// The file is the sandbox's; it is read as data: at most kMaximumSandboxInfoSize bytes, both names
// required, made of letters, digits, '.', '_' and '-' only; a group or key given twice makes it
// unreadable.
inline constexpr std::size_t kMaximumSandboxInfoSize = 64 * 1024;
[[nodiscard]] std::optional<SandboxIdentity> parseSandboxIdentity(std::string_view keyfile);

// The file systems a sandbox's information file may lie on: bubblewrap writes the data it binds
// into a tmpfs of its own. A file anywhere else is no sandbox's, and one that a process serves
// (FUSE) could keep its reader waiting for as long as that process lives.
inline constexpr std::array<std::string_view, 1> kSandboxInfoFileSystems{"tmpfs"};

// What the process sees as /.flatpak-info (through its /proc/PID/root), read without waiting on any
// other process (readForeignFileBeneath): none outside a sandbox, and for a file that is no regular
// one, too large, malformed, on another file system than `kSandboxInfoFileSystems`, or not yet
// known to the kernel's caches. The process is held by `process` throughout. Any thread.
[[nodiscard]] std::optional<SandboxIdentity> readSandboxIdentity(const ProcessHandle &process);
[[nodiscard]] std::optional<SandboxIdentity> readSandboxIdentity(std::int32_t process);
// The same below a root folder of one's own, on any file system the kernel serves itself.
[[nodiscard]] std::optional<SandboxIdentity> readSandboxIdentityBelow(const std::filesystem::path &root);

} // namespace tavlo
