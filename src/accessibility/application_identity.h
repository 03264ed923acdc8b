#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavlo {

// What a top-level window tells about the application that owns it.
struct ApplicationWindowFacts {
    std::optional<std::string> gtkApplicationId;   // _GTK_APPLICATION_ID
    std::optional<std::string> kdeDesktopFile;     // _KDE_NET_WM_DESKTOP_FILE
    std::optional<std::string> wmClassInstance;    // WM_CLASS, first string
    std::optional<std::string> wmClassClass;       // WM_CLASS, second string
};

// One installed .desktop file.
struct DesktopEntry {
    std::string id;   // "org.gnome.TextEditor": the file's path below applications/, '/' as '-', no suffix
    std::string path; // the file itself
    std::optional<std::string> name;
    std::optional<std::string> startupWMClass;
    friend bool operator==(const DesktopEntry &, const DesktopEntry &) = default;
};

// The one rule for an application's bundle identifier, used for focus tracking, insertion history,
// exclusions, usage lists and the debug report: the desktop-file id the window names
// (_GTK_APPLICATION_ID, then _KDE_NET_WM_DESKTOP_FILE), else the id of the installed .desktop file
// whose StartupWMClass equals the window class, else the window class itself. Any thread.
[[nodiscard]] std::optional<std::string> bundleIdentifier(const ApplicationWindowFacts &facts,
                                                          std::span<const DesktopEntry> entries);
// The entry the identifier came from, for the display name and bundle path.
[[nodiscard]] const DesktopEntry *matchingDesktopEntry(const ApplicationWindowFacts &facts,
                                                       std::span<const DesktopEntry> entries);

// Reads the [Desktop Entry] group of a .desktop file's text (never executes anything); none when the
// group is missing. `id` and `path` are taken as given.
[[nodiscard]] std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id, std::string path);
// The first value of `key` in the [Desktop Entry] group ("Icon"); none when absent.
[[nodiscard]] std::optional<std::string> desktopEntryValue(std::string_view text, std::string_view key);
// "kde/org.kde.kate.desktop" below applications/ -> "kde-org.kde.kate"; none without the suffix.
[[nodiscard]] std::optional<std::string> desktopFileId(std::string_view relativePath);

} // namespace tavlo
