#pragma once

#include "ports/launch_at_login_servicing.h"

#include <cstdint>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// Launch at login through the XDG autostart folder: enabled while
// <folder>/io.orvane.tavlo.desktop exists, does not say Hidden=true and starts this program's path
// (an entry left by another copy, such as a build folder's, reads as off and is replaced when
// switched on). The entry names the program by its path as one quoted argument, never as shell
// text; it is written to a temporary file and renamed into place. "Requires approval" never occurs
// here; "unavailable" means the folder cannot be written. Main thread.
class SystemLaunchAtLoginService final : public LaunchAtLoginServicing {
public:
    static constexpr std::string_view kEntryName = "io.orvane.tavlo.desktop";
    // Larger entries are not ours and are not read.
    static constexpr std::uintmax_t kMaxEntryBytes = 64 * 1024;

    // `autostartFolder` is $XDG_CONFIG_HOME/autostart; `executable` the program to start.
    SystemLaunchAtLoginService(std::filesystem::path autostartFolder, std::string executable);

    [[nodiscard]] LaunchAtLoginRegistrationStatus status() const override;
    [[nodiscard]] Expected<void, std::string> registerItem() override;
    [[nodiscard]] Expected<void, std::string> unregisterItem() override;
    // Desktops differ in where they list these programs; there is no one page to open.
    bool openSystemSettingsLoginItems() override { return false; }

    [[nodiscard]] std::filesystem::path entryPath() const { return folder_ / kEntryName; }

    // The program a login should start: the running one when it is installed (in a "bin" folder
    // with "share/tavlo" beside it), else `installed`, where this build installs it. A run from a
    // build folder never puts that folder into the login.
    [[nodiscard]] static std::filesystem::path
    programToStart(const std::filesystem::path &running, const std::filesystem::path &installed);
    // The program an Exec value starts (its first argument, unquoted and unescaped); absent when
    // the value is malformed.
    [[nodiscard]] static std::optional<std::string> programOf(std::string_view execValue);

    // The Exec value for a program path: quoted and escaped so that the path is one argument
    // whatever it holds. Absent for a path with control characters, which no entry can carry.
    [[nodiscard]] static std::optional<std::string> execValue(std::string_view path);
    // The entry's text for that Exec value.
    [[nodiscard]] static std::string entryText(std::string_view execValue);

private:
    [[nodiscard]] bool isFolderWritable() const;

    std::filesystem::path folder_;
    std::string executable_;
};

} // namespace tavlo
