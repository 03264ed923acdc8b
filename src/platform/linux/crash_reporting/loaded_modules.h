#pragma once

#include <vector>

#include "diagnostics/crash_report.h"

namespace tavlo {

// Every module mapped into the process now (the program first), with its load address, the span
// of its loaded segments and its GNU build id in hexadecimal.
[[nodiscard]] std::vector<CrashReportImage> loadedModules();

} // namespace tavlo
