/*
 * Derives fonts and colours for the settings widgets from a base font or palette. No state is
 * kept, so a caller has to ask again after its font or palette changes.
 */
#include "ui_kit/view/settings_style.h"

#include "ui_kit/view/kit_colors.h"

namespace tavlo {

QFont settingsFont(const QFont &base, SettingsTextStyle style) {
    QFont font(base);
    // Only headline and title set a weight; the other styles keep the base's, so a bold base gives
    // bold body text.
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
    // Lightness runs from 0 to 255: a window grey of 30 counts as dark, one of 240 as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor primaryTextColor(const QPalette &palette) { return palette.color(QPalette::WindowText); }

QColor secondaryTextColor(const QPalette &palette) {
    return KitColors::secondaryText(isDarkPalette(palette));
}

QColor tertiaryTextColor(const QPalette &palette) {
    return KitColors::tertiaryText(isDarkPalette(palette));
}

QColor accentColor(const QPalette &palette) {
    return palette.color(QPalette::Active, QPalette::Highlight);
}

} // namespace tavlo
