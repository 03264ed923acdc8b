/*
 * Reads a desktop entry line by line into a small struct and tests whether its TryExec value names
 * an executable. readInstalledApplicationEntry() guards the file's kind and size before handing
 * the text to the parser. tryExecSucceeds() is separate: the caller passes it the parsed value and
 * a search path.
 */
#include "onboarding/installed_application_entry.h"

#include <system_error>

#include <unistd.h>

#include "foundation/file_io.h"

namespace tavlo {

namespace {

// Returns a view into `text`, so it lives no longer than that buffer. Stripping \r lets files with
// CRLF line ends parse the same.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Directories can carry the execute bit too, hence the regular-file test. The error_code overload
// makes a missing path false instead of throwing.
bool isExecutableFile(const std::filesystem::path &path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// Fails only when the main group is absent; missing keys keep their defaults, and a repeated key
// takes its last value.
std::optional<InstalledApplicationEntry> parseInstalledApplicationEntry(std::string_view text) {
    InstalledApplicationEntry entry;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        // A last line without a newline leaves `text` empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Another group header turns this off, so a Name in a later group cannot overwrite the
            // application's own.
            inMainGroup = line == "[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        // Localised keys (Name[de]) are other keys: the plain ones are what every desktop shows.
        const auto key = trimmed(line.substr(0, equals));
        // Only the first '=' splits the line: "Name=a=b" gives "a=b".
        const auto value = std::string(trimmed(line.substr(equals + 1)));
        if (key == "Type") {
            entry.type = value;
        } else if (key == "Name") {
            entry.name = value;
        } else if (key == "TryExec") {
            entry.tryExec = value;
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = value;
        } else if (key == "Hidden") {
            // Only the exact text "true" counts; "True" or "1" leaves the entry visible.
            entry.hidden = value == "true";
        }
    }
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
    // A relative path with a slash is neither absolute nor a plain name, so it is refused without
    // a search.
    if (tryExec.find('/') != std::string_view::npos) {
        return false;
    }
    while (true) {
        const auto colon = searchPath.find(':');
        const auto folder = searchPath.substr(0, colon);
        // Empty parts are skipped, not read as the current directory: "/usr/bin::/bin" tries two
        // folders.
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
