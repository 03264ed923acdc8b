#include "onboarding/installed_application_entry.h"

#include <system_error>

#include <unistd.h>

#include "foundation/desktop_entry_text.h"
#include "foundation/file_io.h"

namespace tavlo {

namespace {

bool isExecutableFile(const std::filesystem::path &path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::optional<InstalledApplicationEntry> parseInstalledApplicationEntry(std::string_view text) {
    InstalledApplicationEntry entry;
    const bool sawMainGroup =
        forEachDesktopEntryValue(text, [&](std::string_view key, std::string_view value) {
            // Localised keys (Name[de]) are other keys: the plain ones are what every desktop
            // shows.
            if (key == "Type") {
                entry.type = value;
            } else if (key == "Name") {
                entry.name = value;
            } else if (key == "TryExec") {
                entry.tryExec = std::string(value);
            } else if (key == "StartupWMClass") {
                entry.startupWMClass = std::string(value);
            } else if (key == "Hidden") {
                entry.hidden = value == "true";
            }
        });
    if (!sawMainGroup) {
        return std::nullopt;
    }
    return entry;
}

std::optional<InstalledApplicationEntry>
readInstalledApplicationEntry(const std::filesystem::path &file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const auto text = readFile(file, kMaxInstalledApplicationEntryBytes);
    if (!text) {
        return std::nullopt;
    }
    return parseInstalledApplicationEntry(*text);
}

bool tryExecSucceeds(std::string_view tryExec, std::string_view searchPath) {
    if (tryExec.empty()) {
        return false;
    }
    if (tryExec.front() == '/') {
        return isExecutableFile(std::filesystem::path(tryExec));
    }
    if (tryExec.find('/') != std::string_view::npos) {
        return false;
    }
    while (true) {
        const auto colon = searchPath.find(':');
        const auto folder = searchPath.substr(0, colon);
        if (!folder.empty() && isExecutableFile(std::filesystem::path(folder) / tryExec)) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        searchPath.remove_prefix(colon + 1);
    }
}

} // namespace tavlo
