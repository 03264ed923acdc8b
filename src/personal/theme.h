#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavlo {

class UserDefaults;

// The appearance of the program's own windows, stored by raw value under "theme". Plain values.
enum class Theme { system, light, dark };

inline constexpr std::string_view kThemeKey = "theme";

inline constexpr std::array<Theme, 3> kAllThemes = {Theme::system, Theme::light, Theme::dark};

[[nodiscard]] std::string_view rawValue(Theme theme);
[[nodiscard]] std::optional<Theme> parseTheme(std::string_view raw);

// "light" and "dark" (exactly) give those themes; anything else, absent included, gives `system`.
[[nodiscard]] Theme storedTheme(const UserDefaults &defaults);

} // namespace tavlo
