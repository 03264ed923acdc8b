#include "ui_kit/view/settings_style.h"

namespace tavlo {

QFont settingsFont(const QFont &base, SettingsTextStyle style) {
    QFont font(base);
    switch (style) {
    case SettingsTextStyle::body:
        font.setPixelSize(13);
        break;
    case SettingsTextStyle::callout:
        font.setPixelSize(12);
        break;
    case SettingsTextStyle::caption:
        font.setPixelSize(11);
        break;
    case SettingsTextStyle::headline:
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        break;
    case SettingsTextStyle::title:
        font.setPixelSize(20);
        font.setWeight(QFont::DemiBold);
        break;
    }
    return font;
}

bool isDarkPalette(const QPalette &palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor primaryTextColor(const QPalette &palette) { return palette.color(QPalette::WindowText); }

QColor secondaryTextColor(const QPalette &palette) {
    auto color = palette.color(QPalette::WindowText);
    color.setAlphaF(isDarkPalette(palette) ? 0.55 : 0.5);
    return color;
}

QColor tertiaryTextColor(const QPalette &palette) {
    auto color = palette.color(QPalette::WindowText);
    color.setAlphaF(isDarkPalette(palette) ? 0.35 : 0.3);
    return color;
}

QColor accentColor(const QPalette &palette) { return palette.color(QPalette::Highlight); }

} // namespace tavlo
