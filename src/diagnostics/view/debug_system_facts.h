#pragma once

#include <string>
#include <vector>

#include "diagnostics/debug_snapshot.h"

namespace tavlo {

// The system facts of a debug snapshot that the desktop session knows: the Linux system and
// thermal state, the locale and preferred languages, the appearance of the program's palette. The
// keyboard layout is left empty for the caller. Main thread.
[[nodiscard]] DebugSnapshot::Mac currentDebugSystemFacts();
// The screens, the primary first, in the desktop's top-left coordinates (already those of the
// report); the primary one is the one with the tray.
[[nodiscard]] std::vector<DebugSnapshot::Display> currentDebugDisplays();
// The system's time zone as an IANA name ("UTC" when it has none).
[[nodiscard]] std::string currentDebugTimeZone();

} // namespace tavlo
