#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace tavlo {

// The text styles and colours shared by the settings widgets. Sizes are pixel sizes, so the
// settings look the same whatever point size the desktop's font has. Main thread.
enum class SettingsTextStyle { body, callout, caption, headline, title };

[[nodiscard]] QFont settingsFont(const QFont &base, SettingsTextStyle style);
// Whether a palette is the dark appearance (the same test as `KitColors::isDark`).
[[nodiscard]] bool isDarkPalette(const QPalette &palette);
[[nodiscard]] QColor primaryTextColor(const QPalette &palette);
[[nodiscard]] QColor secondaryTextColor(const QPalette &palette);
[[nodiscard]] QColor tertiaryTextColor(const QPalette &palette);
[[nodiscard]] QColor accentColor(const QPalette &palette);

} // namespace tavlo
