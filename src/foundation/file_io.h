#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/expected.h"

namespace tavlo {

enum class FileError { notFound, unreadable, tooLarge, unwritable };

[[nodiscard]] std::string_view rawValue(FileError error);

// Reads a whole regular file; refuses files larger than `maxBytes`. Any thread.
[[nodiscard]] Expected<std::string, FileError>
readFile(const std::filesystem::path &path, std::uintmax_t maxBytes = 256ULL * 1024 * 1024);

// Reads a small file that another program controls (one seen inside its sandbox): only a regular
// file, never through a symbolic link at its last step, never opening a pipe or a device (the file
// is looked at through a descriptor that opens nothing first), and never more than `maxBytes` (a
// larger one is refused). Any thread.
[[nodiscard]] Expected<std::string, FileError> readForeignFile(const std::filesystem::path &path,
                                                               std::size_t maxBytes);

// What a file is, as its inode tells without opening it.
enum class ForeignFileKind {
    regular,
    directory,
    symbolicLink,
    fifo,
    socket,
    characterDevice,
    blockDevice,
    unknown
};

struct ForeignFileFacts {
    ForeignFileKind kind = ForeignFileKind::unknown;
    std::uint64_t size = 0;
    // The type the mount table names for the file's mount ("tmpfs", "ext4", "fuse.sshfs").
    std::string fileSystem;
};

// Whether the kernel leaves a file system's answers to a process (FUSE and its subtypes): opening,
// reading or even asking the size of such a file may wait for as long as that process likes.
[[nodiscard]] bool isServedByAProcess(std::string_view fileSystem);

// Whether a foreign file may be opened: a regular file of at most `maxBytes` on one of
// `fileSystems`, or, when that is empty, on any file system but one served by a process.
[[nodiscard]] Expected<void, FileError>
checkForeignFile(const ForeignFileFacts &facts, std::size_t maxBytes,
                 std::span<const std::string_view> fileSystems);

// The file-system type of mount `mountId` in a mount table as /proc/PID/mountinfo writes it; none
// for a mount it does not list or a malformed line.
[[nodiscard]] std::optional<std::string> fileSystemOfMount(std::string_view mountTable,
                                                           std::uint64_t mountId);

// Reads `name` in the folder `directory` (a descriptor) when `checkForeignFile` accepts it, without
// ever waiting on another process: the name is resolved only from what the kernel has cached (a
// file system that would have to be asked answers "unreadable"), beneath the folder, through no
// symbolic link; the inode is described from the kernel's cache and its mount's type looked up in
// the table `mountTable()` reads (the mountinfo of a process that sees the folder's mounts), read
// while the inode is held, so that a mount number cannot have passed to another mount; only then is
// it opened for reading. Any thread.
[[nodiscard]] Expected<std::string, FileError>
readForeignFileBeneath(int directory, std::string_view name, std::size_t maxBytes,
                       const std::function<std::optional<std::string>()> &mountTable,
                       std::span<const std::string_view> fileSystems);

// Writes `contents` to a temporary beside `path`, flushes it and renames it into place, so a crash
// leaves either the old file or the new one. The file gets `permissions`. Any thread.
[[nodiscard]] Expected<void, FileError>
writeFileAtomically(const std::filesystem::path &path, std::string_view contents,
                    std::filesystem::perms permissions = std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);

// Creates `path` and missing parents; the folders it creates get owner-only access.
[[nodiscard]] bool createPrivateDirectories(const std::filesystem::path &path);

} // namespace tavlo
