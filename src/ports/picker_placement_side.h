#pragma once

namespace tavlo {

// The side of the caret on which the picker window sits. The window's placement decides it and
// writes it into the picker state, which lives below the window code and so declares it.
enum class PickerPlacementSide { below, above };

} // namespace tavlo
