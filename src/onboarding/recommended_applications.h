#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "personal/disabled_application_store.h"

namespace tavlo {

// One kind of application whose use of the trigger character collides with ours (code editors,
// development environments, database and API clients, terminals), as the desktop knows it: the
// desktop-file ids its packages install and the StartupWMClass values their entries carry.
struct RecommendedApplicationRow {
    std::string_view displayName;
    std::vector<std::string_view> desktopFileIds;
    std::vector<std::string_view> startupWMClasses;
};

// The built-in list, in its fixed order.
[[nodiscard]] std::span<const RecommendedApplicationRow> recommendedApplicationRows();

// Where desktop entries are installed: $XDG_DATA_HOME/applications (else ~/.local/share), then each
// of $XDG_DATA_DIRS (else /usr/local/share:/usr/share), in precedence order.
[[nodiscard]] std::vector<std::filesystem::path>
applicationDirectories(const char *dataHome, const char *dataDirs, const char *home);

// Finds the installed applications of the list in the desktop entries of `directories` (highest
// precedence first). An id is decided by its first file; entries that are hidden, fail their
// TryExec or are not of Type=Application are skipped, so is anything unreadable. Each row yields at
// most one application: its desktop-file id, its Name (else the row's name) and the entry's path.
// The result is sorted by name, case-insensitively in the user's locale, ties in list order.
// Nothing is run: TryExec is only looked up on `searchPath`.
[[nodiscard]] std::vector<DisabledApplication>
loadRecommendedApplications(std::span<const std::filesystem::path> directories,
                            std::string_view searchPath);

} // namespace tavlo
