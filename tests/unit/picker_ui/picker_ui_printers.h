/*
 * Gives gtest text output for picker rectangles and placements: the two placement printers write
 * their frame through the rectangle printer, then add the side.
 */
#pragma once

#include <optional>
#include <ostream>

#include "picker_ui/picker_geometry.h"
#include "picker_ui/popover_layout.h"
#include "picker_ui/popover_placement.h"

// Readable rectangles and placements in failure messages.
namespace tavlo {

// gtest finds these overloads through the argument's namespace, so they stay in tavlo.
template <class Space> void PrintTo(const BasicRect<Space> &rect, std::ostream *out) {
    *out << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
}

inline void PrintTo(const PopoverPlacement::Result &result, std::ostream *out) {
    PrintTo(result.frame, out);
    *out << (result.side == PopoverPlacement::Side::below ? " below" : " above");
}

inline void PrintTo(const PopoverLayout::MenuPlacement &menu, std::ostream *out) {
    PrintTo(menu.frame, out);
    *out << (menu.hangsBelow ? " hangs below" : " stands above");
}

} // namespace tavlo
