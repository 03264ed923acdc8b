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

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Whether the entry's [Desktop Entry] group says Hidden=true (the desktop's way to switch an
// autostart entry off without deleting it).
bool entryIsHidden(const std::filesystem::path &file) {
    std::ifstream stream(file);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(stream, line)) {
        const auto text = trimmed(line);
        if (!text.empty() && text.front() == '[') {
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        const auto equals = text.find('=');
        if (inMainGroup && equals != std::string::npos && trimmed(text.substr(0, equals)) == "Hidden") {
            return trimmed(text.substr(equals + 1)) == "true";
        }
    }
    return false;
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
        if (folder == folder.parent_path()) {
            return false;
        }
        folder = folder.parent_path();
    }
    return !folder.empty() && std::filesystem::is_directory(folder, error) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

LaunchAtLoginRegistrationStatus SystemLaunchAtLoginService::status() const {
    std::error_code error;
    const auto file = entryPath();
    if (std::filesystem::is_regular_file(file, error) &&
        std::filesystem::file_size(file, error) <= kMaxEntryBytes && !error) {
        return entryIsHidden(file) ? LaunchAtLoginRegistrationStatus::notRegistered
                                   : LaunchAtLoginRegistrationStatus::enabled;
    }
    return isFolderWritable() ? LaunchAtLoginRegistrationStatus::notRegistered
                              : LaunchAtLoginRegistrationStatus::unavailable;
}

std::optional<std::string> SystemLaunchAtLoginService::execValue(std::string_view path) {
    for (const char c : path) {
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
    const auto temporary = folder_ / (std::string(".") + std::string(kEntryName) + ".tmp");
    {
        std::ofstream stream(temporary, std::ios::trunc);
        stream << entryText(*exec);
        stream.close();
        if (!stream) {
            std::filesystem::remove(temporary, error);
            return makeUnexpected("The autostart entry cannot be written in " + folder_.string() +
                                  ".");
        }
    }
    std::filesystem::rename(temporary, entryPath(), error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return makeUnexpected("The autostart entry cannot be saved: " + error.message() + ".");
    }
    return {};
}

Expected<void, std::string> SystemLaunchAtLoginService::unregisterItem() {
    std::error_code error;
    std::filesystem::remove(entryPath(), error);
    if (error) {
        return makeUnexpected("The autostart entry cannot be removed: " + error.message() + ".");
    }
    return {};
}

} // namespace tavlo
