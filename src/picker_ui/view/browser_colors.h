#pragma once

#include <QColor>

class QWidget;

namespace tavlo {

// The colours of the browser, its category bar, the action menu and the update button for the
// light and the dark appearance. The appearance is read from the widget's palette, which the
// theme controller's window adapter sets (the desktop's palette, or the user's choice), so every
// child follows its window. Main thread.
namespace BrowserColors {

[[nodiscard]] bool isDark(const QWidget &widget);

// Section headers and the no-results texts. In the dark appearance black at half opacity cannot
// be read on the dark fill: the palette's light text colour is used there.
[[nodiscard]] QColor secondaryText(bool dark);
[[nodiscard]] QColor primaryText(bool dark);
[[nodiscard]] QColor tertiaryText(bool dark);
// The focused cell's circle: black at 25 % (dark) or 20 % (light).
[[nodiscard]] QColor focusFill(bool dark);
// The painted stand-in for the translucent system material.
[[nodiscard]] QColor materialFill(bool dark);
// The highlighted category's circle: black at 25 % (dark) or 12 % (light).
[[nodiscard]] QColor categoryHighlightFill(bool dark);

} // namespace BrowserColors

} // namespace tavlo
