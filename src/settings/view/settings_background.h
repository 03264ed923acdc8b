#pragma once

#include <QColor>
#include <QPalette>

namespace tavlo {

// The backdrop of the settings window (and of the feedback window): a fixed blue-grey in dark
// mode, the window colour 3 % darker otherwise. Main thread.
[[nodiscard]] QColor settingsBackgroundColor(const QPalette &palette);

} // namespace tavlo
