#pragma once

#include "foundation/expected.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

enum class FileError { notFound, unreadable, tooLarge, unwritable };

[[nodiscard]] std::string_view rawValue(FileError error);

// Reads a whole regular file; refuses files larger than `maxBytes`. Any thread.
[[nodiscard]] Expected<std::string, FileError>
readFile(const std::filesystem::path &path, std::uintmax_t maxBytes = 256ULL * 1024 * 1024);

// Reads a small file that another program controls (one seen inside its sandbox): only a regular
// file, never through a symbolic link at its last step, never waiting on a pipe or a device, and
// never more than `maxBytes` (a larger one is refused). Any thread.
[[nodiscard]] Expected<std::string, FileError> readForeignFile(const std::filesystem::path &path,
                                                               std::size_t maxBytes);

// Writes `contents` to a temporary beside `path`, flushes it and renames it into place, so a crash
// leaves either the old file or the new one. The file gets `permissions`. Any thread.
[[nodiscard]] Expected<void, FileError>
writeFileAtomically(const std::filesystem::path &path, std::string_view contents,
                    std::filesystem::perms permissions = std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);

// Creates `path` and missing parents; the folders it creates get owner-only access.
[[nodiscard]] bool createPrivateDirectories(const std::filesystem::path &path);

} // namespace tavlo
