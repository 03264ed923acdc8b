/*
 * Picks each browser colour from a fixed light or dark pair by a flag that isDark derives from a
 * widget's palette.
 */
#include "picker_ui/view/browser_colors.h"

#include <QPalette>
#include <QWidget>

namespace tavlo {

namespace BrowserColors {

bool isDark(const QWidget &widget) {
    // QColor lightness runs from 0 to 255, so a window colour at 127 counts as dark and one at 128
    // as light.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

QColor secondaryText(bool dark) {
    return dark ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 128);
}

QColor primaryText(bool dark) { return dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 220); }

QColor tertiaryText(bool dark) { return dark ? QColor(255, 255, 255, 100) : QColor(0, 0, 0, 80); }

QColor focusFill(bool dark) { return dark ? QColor(0, 0, 0, 64) : QColor(0, 0, 0, 51); }

QColor materialFill(bool dark) {
    return dark ? QColor(44, 44, 48, 250) : QColor(246, 246, 248, 250);
}

QColor categoryHighlightFill(bool dark) {
    return dark ? QColor(0, 0, 0, 64) : QColor(0, 0, 0, 31);
}

} // namespace BrowserColors

} // namespace tavlo
