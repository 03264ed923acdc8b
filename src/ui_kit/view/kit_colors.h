#pragma once

#include <QColor>

class QWidget;

namespace tavlo {

// The colours the kit's painted controls share, for the light and the dark appearance. The
// appearance is read from the widget's palette, which the theme controller sets on each window, so
// every control follows its window. Main thread.
namespace KitColors {

[[nodiscard]] bool isDark(const QWidget &widget);
// The face of cards and favorite tiles in the dark appearance, also the settings window's dark
// background: sRGB (33, 39, 49), opaque.
[[nodiscard]] QColor darkFace();
// Card and tile faces: the dark face, or the light control background.
[[nodiscard]] QColor controlFace(bool dark);
// The desktop's accent colour (the palette's highlight).
[[nodiscard]] QColor accent(const QWidget &widget);
// What a selection ring turns to while its window is in the background.
[[nodiscard]] QColor unemphasizedSelection(bool dark);
// The primary text colour at an opacity: hairline borders, separators, soft fills.
[[nodiscard]] QColor primary(bool dark, qreal opacity);
[[nodiscard]] QColor secondaryText(bool dark);
[[nodiscard]] QColor tertiaryText(bool dark);
// The system grey of small round buttons.
[[nodiscard]] QColor systemGray();
// Whether the window holding the widget appears active.
[[nodiscard]] bool appearsActive(const QWidget &widget);

} // namespace KitColors

} // namespace tavlo
