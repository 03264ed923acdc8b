#pragma once

#include <filesystem>

#include "diagnostics/diagnostic_data_session.h"
#include "diagnostics/reporter/crash_reporter.h"

namespace tavlo {

// The diagnostic-data consent as the reporter must honour it. Turned off, what waits in the outbox
// (crash records included) is deleted unsent before the session stops the reporter, so that the
// stop's flush sends nothing either. Turned on, the session starts reporting. Main thread.
void applyDiagnosticDataConsent(bool enabled, DiagnosticDataSession &session,
                                CrashReporter &reporter,
                                const std::filesystem::path &diagnosticsDirectory);

// At start, before anything else: without consent, what an earlier run left (crash records and
// unsent reports) is deleted unsent.
void discardStoredReportsWithoutConsent(bool diagnosticDataEnabled,
                                        const std::filesystem::path &diagnosticsDirectory);

} // namespace tavlo
