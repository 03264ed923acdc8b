/*
 * Maps themes to and from their raw text and picks the theme for the stored setting, falling back
 * to system.
 */
#include "personal/theme.h"

#include "foundation/user_defaults.h"

namespace tavlo {

std::string_view rawValue(Theme theme) {
    switch (theme) {
    case Theme::system:
        return "system";
    case Theme::light:
        return "light";
    case Theme::dark:
        return "dark";
    }
    return "system";
}

std::optional<Theme> parseTheme(std::string_view raw) {
    for (const auto theme : kAllThemes) {
        if (rawValue(theme) == raw) {
            return theme;
        }
    }
    return std::nullopt;
}

Theme storedTheme(const UserDefaults &defaults) {
    const auto stored = defaults.string(kThemeKey);
    // An absent value compares unequal to both literals, so it needs no check of its own.
    if (stored == "light") {
        return Theme::light;
    }
    if (stored == "dark") {
        return Theme::dark;
    }
    return Theme::system;
}

} // namespace tavlo
