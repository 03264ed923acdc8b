/*
 * Ties crash reporting to the stored consent. The constructor settles the report folder, applies
 * the current consent to what is stored there, and builds the reporter chain only outside preview
 * runs and when the release facts yield start options. The session is made in either case and
 * receives later consent changes through a callback, which the destructor detaches before taking
 * the chain apart.
 */
#include "app/diagnostics_flow.h"

#include "analytics/telemetry_consent_store.h"
#include "diagnostics/reporter/crash_reporting_diagnostics_adapter.h"
#include "diagnostics/reporter/diagnostics_consent.h"
#include "diagnostics/reporter/process_identity.h"
#include "platform/linux/crash_reporting/curl_envelope_uploader.h"
#include "platform/linux/crash_reporting/signal_crash_capture.h"

namespace tavlo {

namespace {

constexpr const char *kBundleIdentifier = "io.orvane.tavlo";

} // namespace

DiagnosticsFlow::DiagnosticsFlow(Dependencies dependencies, const Configuration &configuration)
    : consent_(dependencies.consent) {
    directory_ = configuration.cacheDirectory
                     ? *configuration.cacheDirectory / kReporterFolder
                     : CrashReporter::cacheDirectory(kBundleIdentifier, kReporterFolder);
    // A sibling of the crash folder, so it follows a configured cache directory as well.
    feedbackDirectory_ = directory_.parent_path() / kFeedbackReporterFolder;
    const bool consented = consent_.isDiagnosticDataEnabled().value();
    // Runs before a reporter is built over the same folder. The consent value read above also
    // starts the session, so both act on one reading.
    discardStoredReportsWithoutConsent(consented, directory_);

    const auto &metadata = configuration.releaseMetadata;
    if (!configuration.isPreviewRun) {
        const DiagnosticsReleaseFacts facts{metadata.crashReportingDSN, kBundleIdentifier,
                                            metadata.version, metadata.build,
                                            std::string(rawValue(metadata.channel))};
        // Only tests whether options can be made; the client below receives the facts themselves.
        if (DiagnosticsStartOptions::make(facts)) {
            uploader_ = std::make_unique<CurlEnvelopeUploader>();
            crashCapture_ = std::make_unique<SignalCrashCapture>();
            // The reporter is handed the uploader and the capture without owning them, so both
            // must exist first.
            reporter_ = std::make_unique<CrashReporter>(
                CrashReporter::Services{*uploader_, dependencies.clock, &dependencies.mainQueue,
                                        crashCapture_.get(), &dependencies.debugLog});
            client_ = CrashReportingDiagnosticsClient::make(
                facts,
                std::make_unique<CrashReportingDiagnosticsAdapter>(
                    *reporter_, currentProcessIdentity(), directory_),
                dependencies.clock);
        }
    }
    // client_ is still null here when no reporter was built, and the session gets that null
    // pointer.
    session_ = std::make_unique<DiagnosticDataSession>(
        consented, client_.get(), dependencies.notifications, dependencies.debugLog,
        dependencies.clock, dependencies.mainQueue);
    // The callback captures this and dereferences session_, so it must not outlive either.
    consent_.setOnDiagnosticDataChanged([this](bool enabled) {
        if (reporter_) {
            applyDiagnosticDataConsent(enabled, *session_, *reporter_, directory_);
        } else {
            session_->applyDiagnosticDataConsent(enabled);
            discardStoredReportsWithoutConsent(enabled, directory_);
        }
    });
}

DiagnosticsFlow::~DiagnosticsFlow() {
    // Detached first, so a consent change cannot reach a session that is already gone. The resets
    // then run from user to used: the session holds the client's raw pointer, and the client's
    // adapter was built over the reporter.
    consent_.setOnDiagnosticDataChanged({});
    session_.reset();
    client_.reset();
    reporter_.reset();
}

void DiagnosticsFlow::handleWillTerminate() { session_->handleWillTerminate(); }

InfoDictionary withEnvironmentCrashDSN(InfoDictionary info,
                                       std::optional<std::string> environmentDSN) {
    const auto existing = info.find(ReleaseMetadata::kCrashDSNKey);
    const auto *text =
        existing == info.end() ? nullptr : std::get_if<std::string>(&existing->second);
    // A non-empty string already in info wins. A missing key, an empty string or a value of
    // another type gives way to the environment's DSN, if there is one.
    if ((text && !text->empty()) || !environmentDSN) {
        return info;
    }
    // Plain insert would keep an existing empty entry; this overwrites it.
    info.insert_or_assign(std::string(ReleaseMetadata::kCrashDSNKey), std::move(*environmentDSN));
    return info;
}

} // namespace tavlo
