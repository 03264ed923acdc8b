/*
 * Ties each settings pane to its raw value and title through one constant table. A pane finds its
 * names by index, and a raw value finds its pane by exact comparison. The returned views point at
 * string literals, so they stay valid throughout the program.
 */
#include "settings/settings_destination.h"

#include <cstddef>

namespace tavlo {

namespace {

struct DestinationNames {
    SettingsDestination destination;
    std::string_view raw;
    std::string_view title;
};

// Entries must keep the enum's order, because names() uses the enum value as the index: usage is 4
// and reads the fifth entry.
constexpr std::array<DestinationNames, 6> kNames{{
    {SettingsDestination::general, "general", "General"},
    {SettingsDestination::search, "search", "Search"},
    {SettingsDestination::appearance, "appearance", "Appearance"},
    {SettingsDestination::exclusions, "exclusions", "Exclusions"},
    {SettingsDestination::usage, "usage", "Usage"},
    {SettingsDestination::about, "about", "About"},
}};

const DestinationNames &names(SettingsDestination destination) {
    return kNames[static_cast<std::size_t>(destination)];
}

} // namespace

std::string_view rawValue(SettingsDestination destination) { return names(destination).raw; }

std::optional<SettingsDestination> parseSettingsDestination(std::string_view raw) {
    for (const auto &entry : kNames) {
        if (entry.raw == raw) {
            return entry.destination;
        }
    }
    return std::nullopt;
}

std::string_view title(SettingsDestination destination) { return names(destination).title; }

} // namespace tavlo
