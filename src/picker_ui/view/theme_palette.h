#pragma once

#include <QPalette>

#include <optional>

#include "personal/theme_controller.h"

namespace tavlo {

// The palette a themed window takes for an explicit appearance; none gives the desktop's own.
// Main thread.
[[nodiscard]] QPalette themePalette(std::optional<WindowAppearance> appearance);

} // namespace tavlo
