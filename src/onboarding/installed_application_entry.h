#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// The few keys of a desktop entry's [Desktop Entry] group that decide whether an application is
// installed and what it is called. Parsed, never executed.
struct InstalledApplicationEntry {
    std::string type;
    std::string name;
    std::optional<std::string> tryExec;
    std::optional<std::string> startupWMClass;
    bool hidden = false;
};

// Entries larger than this are not desktop entries a package would install.
inline constexpr std::uintmax_t kMaxInstalledApplicationEntryBytes = 256 * 1024;

[[nodiscard]] std::optional<InstalledApplicationEntry>
parseInstalledApplicationEntry(std::string_view text);
// Absent when the file is missing, not a regular file, too large or unreadable.
[[nodiscard]] std::optional<InstalledApplicationEntry>
readInstalledApplicationEntry(const std::filesystem::path &file);
// Whether a TryExec value names an executable: an absolute path, or a name found on `searchPath`.
[[nodiscard]] bool tryExecSucceeds(std::string_view tryExec, std::string_view searchPath);

} // namespace tavlo
