/*
 * Keeps one desktop entry file that starts the program at login. Writing turns the program's path
 * into an Exec value, wraps it in the entry's text and renames a finished temporary file into
 * place; reading parses the entry, undoes the quoting and compares the result with the same path.
 * The two directions must stay inverses, or an entry just written would read as off. The file on
 * disk is the state: no answer is kept between calls.
 */
#include "platform/linux/autostart/system_launch_at_login_service.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace tavlo {

namespace {

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Strips "\r" too, so an entry with Windows line ends still compares equal to "true" or "[Desktop
// Entry]".
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The keys of the entry's [Desktop Entry] group that decide whether it is ours and on.
struct EntryKeys {
    bool hidden = false;
    std::optional<std::string> exec;
};

// Hidden=true is the desktop's way to switch an autostart entry off without deleting it.
EntryKeys readEntryKeys(const std::filesystem::path &file) {
    std::ifstream stream(file);
    std::string line;
    bool inMainGroup = false;
    EntryKeys keys;
    while (std::getline(stream, line)) {
        const auto text = trimmed(line);
        if (!text.empty() && text.front() == '[') {
            // Another group, such as one for an extra action, may have its own Exec; leaving the
            // main group stops its keys from being taken for the entry's.
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        const auto equals = text.find('=');
        if (!inMainGroup || equals == std::string::npos) {
            continue;
        }
        const auto key = trimmed(text.substr(0, equals));
        if (key == "Hidden") {
            // A repeated Hidden overrides the earlier one, whereas for Exec the first one stays.
            keys.hidden = trimmed(text.substr(equals + 1)) == "true";
        } else if (key == "Exec" && !keys.exec) {
            keys.exec = trimmed(text.substr(equals + 1));
        }
    }
    return keys;
}

} // namespace

SystemLaunchAtLoginService::SystemLaunchAtLoginService(std::filesystem::path autostartFolder,
                                                       std::string executable)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

bool SystemLaunchAtLoginService::isFolderWritable() const {
    // The folder itself, or the nearest existing folder above it where it would be made.
    auto folder = folder_;
    std::error_code error;
    while (!folder.empty() && !std::filesystem::exists(folder, error)) {
        // The root is its own parent, so without this check the climb would not end there. A
        // relative path instead runs out to an empty one, which the return below rejects.
        if (folder == folder.parent_path()) {
            return false;
        }
        folder = folder.parent_path();
    }
    // Making a file in a folder takes both write and search permission on it.
    return !folder.empty() && std::filesystem::is_directory(folder, error) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

LaunchAtLoginRegistrationStatus SystemLaunchAtLoginService::status() const {
    std::error_code error;
    const auto file = entryPath();
    // An entry that is missing, not a regular file or too large falls through to the folder check,
    // so it can read as unavailable, while a readable entry of another program is plainly not
    // registered.
    if (std::filesystem::is_regular_file(file, error) &&
        std::filesystem::file_size(file, error) <= kMaxEntryBytes && !error) {
        const auto keys = readEntryKeys(file);
        const auto program = keys.exec ? programOf(*keys.exec) : std::nullopt;
        // An absent program never equals the path, so an entry without Exec or with a broken quote
        // reads as off.
        return !keys.hidden && program == executable_
                   ? LaunchAtLoginRegistrationStatus::enabled
                   : LaunchAtLoginRegistrationStatus::notRegistered;
    }
    return isFolderWritable() ? LaunchAtLoginRegistrationStatus::notRegistered
                              : LaunchAtLoginRegistrationStatus::unavailable;
}

std::filesystem::path
SystemLaunchAtLoginService::programToStart(const std::filesystem::path &running,
                                           const std::filesystem::path &installed) {
    const auto folder = running.parent_path();
    std::error_code error;
    // For /usr/bin/tavlo the folder is /usr/bin and the data folder looked for is
    // /usr/share/tavlo.
    if (!running.empty() && folder.filename() == "bin" &&
        std::filesystem::is_directory(folder.parent_path() / "share" / "tavlo", error)) {
        return running;
    }
    return installed;
}

std::optional<std::string> SystemLaunchAtLoginService::programOf(std::string_view execValue) {
    // First the string escapes of the entry format and its "%%", then the quoting of one argument.
    std::string value;
    for (std::size_t i = 0; i < execValue.size(); ++i) {
        const char c = execValue[i];
        // Both characters of a doubled pair are consumed together, so "\\s" gives a backslash and
        // an "s", not a space. A single "%" stays as it is.
        if ((c == '\\' || c == '%') && i + 1 < execValue.size() && execValue[i + 1] == c) {
            value += c;
            ++i;
        } else if (c == '\\' && i + 1 < execValue.size() && execValue[i + 1] == 's') {
            value += ' ';
            ++i;
        } else {
            value += c;
        }
    }
    if (value.empty()) {
        return std::nullopt;
    }
    if (value.front() != '"') {
        // Without quotes the first blank ends the program: "/usr/bin/tavlo --quiet" gives
        // "/usr/bin/tavlo".
        return value.substr(0, value.find_first_of(" \t"));
    }
    std::string program;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            return program;
        }
        if (c == '\\' && i + 1 < value.size()) {
            program += value[++i];
        } else {
            program += c;
        }
    }
    return std::nullopt; // no closing quote
}

// Quoting comes first and string escaping second; programOf() undoes them in the opposite order.
// The path /opt/a$b becomes "/opt/a\$b" with its quotes, then "/opt/a\\$b" in the entry.
std::optional<std::string> SystemLaunchAtLoginService::execValue(std::string_view path) {
    for (const char c : path) {
        // A line break would end the Exec line and let the rest of the path pass for another key.
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return std::nullopt;
        }
    }
    std::string argument;
    if (path.find_first_of(kReserved) == std::string_view::npos) {
        argument = path;
    } else {
        argument = "\"";
        for (const char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                argument += '\\';
            }
            argument += c;
        }
        argument += '"';
    }
    // Field codes start with "%"; then the value is a string, whose own escape is the backslash.
    std::string value;
    // Runs over the finished argument because the backslashes added by the quoting need doubling
    // as well.
    for (const char c : argument) {
        if (c == '%') {
            value += "%%";
        } else if (c == '\\') {
            value += "\\\\";
        } else {
            value += c;
        }
    }
    return value;
}

std::string SystemLaunchAtLoginService::entryText(std::string_view execValue) {
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=Tavlo\n"
         << "Comment=Emoji picker\n"
         << "Exec=" << execValue << "\n"
         << "Icon=io.orvane.tavlo\n"
         << "Terminal=false\n"
         << "NoDisplay=true\n"
         << "X-GNOME-Autostart-enabled=true\n";
    return text.str();
}

Expected<void, std::string> SystemLaunchAtLoginService::registerItem() {
    const auto exec = execValue(executable_);
    // An empty path yields an empty value rather than none, so it needs its own test.
    if (executable_.empty() || !exec) {
        return makeUnexpected(std::string("The program's location cannot be written into an "
                                          "autostart entry."));
    }
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) {
        return makeUnexpected("The autostart folder " + folder_.string() +
                              " cannot be created: " + error.message() + ".");
    }
    // Being in the same folder keeps the rename within one file system, where it replaces an older
    // entry in one step. The name does not end in ".desktop".
    const auto temporary = folder_ / (std::string(".") + std::string(kEntryName) + ".tmp");
    {
        std::ofstream stream(temporary, std::ios::trunc);
        stream << entryText(*exec);
        // Closing flushes the buffer, so a full disk shows in the stream's state before the old
        // entry is replaced.
        stream.close();
        if (!stream) {
            std::filesystem::remove(temporary, error);
            return makeUnexpected("The autostart entry cannot be written in " + folder_.string() +
                                  ".");
        }
    }
    std::filesystem::rename(temporary, entryPath(), error);
    if (error) {
        // A second error code keeps the rename's own error for the message below.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return makeUnexpected("The autostart entry cannot be saved: " + error.message() + ".");
    }
    return {};
}

Expected<void, std::string> SystemLaunchAtLoginService::unregisterItem() {
    std::error_code error;
    // Removing a file that is not there is no error, so switching off twice succeeds. The entry
    // goes whichever program it names.
    std::filesystem::remove(entryPath(), error);
    if (error) {
        return makeUnexpected("The autostart entry cannot be removed: " + error.message() + ".");
    }
    return {};
}

} // namespace tavlo
