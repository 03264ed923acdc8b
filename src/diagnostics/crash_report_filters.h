#pragma once

#include <optional>
#include <string>

#include "diagnostics/crash_report.h"
#include "diagnostics/diagnostic_event.h"

namespace tavlo {

inline constexpr std::size_t kMaximumBreadcrumbs = 50;

// Category "tavlo", the event's breadcrumb level, its raw value as the message, the timestamp;
// nothing else.
[[nodiscard]] CrashReportBreadcrumb makeBreadcrumb(DiagnosticEvent event, WallTime timestamp);

// The before-breadcrumb filter: keeps only our own breadcrumbs (category "tavlo", a timestamp,
// a diagnostic event's raw value as the message), rebuilt so that nothing else they carried
// survives. Any thread.
[[nodiscard]] std::optional<CrashReportBreadcrumb>
filterBreadcrumb(const CrashReportBreadcrumb &breadcrumb);

// Who runs the program, so that the scrub can recognise them in what the reporter collected.
struct CrashReportIdentity {
    std::string userName;
    std::string hostName;
    std::string homeDirectory;    // "/home/alice"
    std::string programDirectory; // where the program's own files lie
};

// The before-send filter, run on every report (errors, crashes, hangs) before it touches the disk
// or the network. Removes user, server name, request, transaction, extra data and the free-form
// message; keeps only our breadcrumbs (the last 50), the tags "channel" and "feature", the contexts
// "app", "device", "tavlo", "os", "runtime", "trace", and in "tavlo" only allow-listed string
// entries. Beyond that, nothing that names the user or their files leaves: module paths outside
// the program's own directory become bare file names, the program's own become relative, context
// entries holding a path, the user name, the host name or the home directory go, and an exception
// message survives only when it is one of the program's own fixed texts. Any thread.
[[nodiscard]] CrashReport scrub(CrashReport report, const CrashReportIdentity &identity);

} // namespace tavlo
