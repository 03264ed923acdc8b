/*
 * Works out the shared colours from fixed values and the widget's current palette, holding no
 * state, so callers ask again at each paint.
 */
#include "ui_kit/view/kit_colors.h"

#include <QPalette>
#include <QWidget>

namespace tavlo {

namespace KitColors {

bool isDark(const QWidget &widget) {
    // Lightness runs from 0 to 255. The dark face (33, 39, 49) gives (33 + 49) / 2 = 41 and counts
    // as dark.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

QColor darkFace() { return {33, 39, 49}; }

QColor controlFace(bool dark) { return dark ? darkFace() : QColor(255, 255, 255); }

QColor accent(const QWidget &widget) {
    // The active group is named so that the accent stays the same in a background window.
    return widget.palette().color(QPalette::Active, QPalette::Highlight);
}

QColor unemphasizedSelection(bool dark) {
    return dark ? QColor(70, 70, 74) : QColor(220, 220, 220);
}

QColor primary(bool dark, qreal opacity) {
    QColor colour = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QColor secondaryText(bool dark) {
    // Alpha is out of 255: 140 is about 55 %, 128 about 50 %.
    return dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
}

QColor tertiaryText(bool dark) { return dark ? QColor(255, 255, 255, 66) : QColor(0, 0, 0, 66); }

QColor systemGray() { return {142, 142, 147}; }

bool appearsActive(const QWidget &widget) {
    const auto *window = widget.window();
    return window && window->isActiveWindow();
}

} // namespace KitColors

} // namespace tavlo
