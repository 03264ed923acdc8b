/*
 * Carries a consent choice through to the session, the reporter's pending reports and the reports
 * stored on disk.
 */
#include "diagnostics/reporter/diagnostics_consent.h"

namespace tavlo {

void applyDiagnosticDataConsent(bool enabled, DiagnosticDataSession &session,
                                CrashReporter &reporter,
                                const std::filesystem::path &diagnosticsDirectory) {
    if (!enabled) {
        reporter.discardPending();
        session.applyDiagnosticDataConsent(false);
        // Comes last, so that whatever the session's stop may still have written to the folder is
        // deleted as well.
        CrashReporter::discardStored(diagnosticsDirectory);
        return;
    }
    session.applyDiagnosticDataConsent(true);
}

void discardStoredReportsWithoutConsent(bool diagnosticDataEnabled,
                                        const std::filesystem::path &diagnosticsDirectory) {
    if (!diagnosticDataEnabled) {
        CrashReporter::discardStored(diagnosticsDirectory);
    }
}

} // namespace tavlo
