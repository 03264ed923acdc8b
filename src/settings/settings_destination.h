#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavlo {

// The panes of the settings window in sidebar order. The raw value is also the pane's name in usage
// analytics. Plain values, any thread.
enum class SettingsDestination { general, search, appearance, exclusions, usage, about };

inline constexpr std::array<SettingsDestination, 6> kAllSettingsDestinations = {
    SettingsDestination::general,    SettingsDestination::search, SettingsDestination::appearance,
    SettingsDestination::exclusions, SettingsDestination::usage,  SettingsDestination::about};

[[nodiscard]] std::string_view rawValue(SettingsDestination destination);
// Only the six lower-case raw values; anything else (capitals, spaces, empty) gives nothing.
[[nodiscard]] std::optional<SettingsDestination>
parseSettingsDestination(std::string_view raw);
// The pane's user-visible name: sidebar label, header title and the window's accessible name.
[[nodiscard]] std::string_view title(SettingsDestination destination);

} // namespace tavlo
