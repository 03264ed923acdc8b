#pragma once

#include "diagnostics/crash_report_filters.h"

namespace tavlo {

// Who runs this process and where its program lies, for the scrub to recognise in reports.
[[nodiscard]] CrashReportIdentity currentProcessIdentity();

} // namespace tavlo
