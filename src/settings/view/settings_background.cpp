/*
 * Derives the backdrop from the palette: a dark palette gets a fixed colour, while any other keeps
 * its window hue and saturation and loses 0.03 of HSV value, never going below 0.
 */
#include "settings/view/settings_background.h"

#include <algorithm>

#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

QColor settingsBackgroundColor(const QPalette &palette) {
    if (isDarkPalette(palette)) {
        return KitColors::darkFace();
    }
    const auto window = palette.color(QPalette::Window).toHsv();
    return QColor::fromHsvF(window.hsvHueF(), window.hsvSaturationF(),
                            std::max(0.0F, window.valueF() - 0.03F));
}

} // namespace tavlo
