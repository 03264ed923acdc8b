/*
 * Reduces a crash report to what its allow-lists and identity checks let through. Control enters
 * at scrub, which drops the free-form parts outright, then filters breadcrumbs, tags and contexts,
 * and finally rewrites exception, threads and images. Module paths go through scrubPath, and
 * breadcrumbs are rebuilt from the parsed event rather than copied. The helpers edit their
 * argument in place and keep no state, while scrub works on its own copy of the report.
 * Breadcrumbs, tags or contexts left with nothing in them are reset, so the report shows them as
 * absent and not as empty.
 */
#include "diagnostics/crash_report_filters.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavlo {

namespace {

constexpr std::array<std::string_view, 2> kAllowedTagKeys{"channel", "feature"};
constexpr std::array<std::string_view, 6> kAllowedContextNames{"app", "device",  "tavlo",
                                                               "os",  "runtime", "trace"};
constexpr std::array<std::string_view, 11> kAllowedDiagnosticContextKeys{
    "build",     "category", "channel", "code",   "environment", "feature",
    "operation", "reason",   "result",  "status", "surface"};
// Exception messages the program writes itself: signal names of crash records and the hang text.
constexpr std::array<std::string_view, 6> kOwnExceptionMessages{
    "SIGSEGV", "SIGBUS", "SIGILL", "SIGFPE", "SIGABRT", "Main thread blocked"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

bool hasDirectoryPrefix(std::string_view path, std::string_view directory) {
    // An empty directory or the root would claim paths that have nothing to do with the program,
    // so neither counts as a prefix.
    if (directory.empty() || directory == "/") {
        return false;
    }
    while (directory.size() > 1 && directory.back() == '/') {
        directory.remove_suffix(1);
    }
    // The path must be longer than the directory and continue with a slash: "/opt/tavlo" covers
    // "/opt/tavlo/bin/a" but not "/opt/tavlo-old/a", nor itself. The length test comes first
    // because it also keeps the index in the last test in range.
    return path.size() > directory.size() && path.substr(0, directory.size()) == directory &&
           path[directory.size()] == '/';
}

// The program's own modules keep their place below its directory; anyone else's only its name.
std::string scrubPath(std::string_view path, const CrashReportIdentity &identity) {
    if (hasDirectoryPrefix(path, identity.programDirectory)) {
        // With the directory "/opt/tavlo", "/opt/tavlo/lib/a.so" is cut to "/lib/a.so", and the
        // loop below makes it "lib/a.so".
        auto relative = path.substr(identity.programDirectory.size());
        while (!relative.empty() && relative.front() == '/') {
            relative.remove_prefix(1);
        }
        return std::string(relative);
    }
    const auto slash = path.rfind('/');
    // A path without a slash is already a bare name and stays as it is.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool mentions(std::string_view text, std::string_view part) {
    // An empty part is found in any text, so an unknown user or host name would otherwise mark
    // every string entry as personal.
    return !part.empty() && text.find(part) != std::string_view::npos;
}

// A context entry that could name the user, their machine or their files.
bool isPersonal(const CrashReportContextValue &value, const CrashReportIdentity &identity) {
    const auto *text = std::get_if<std::string>(&value);
    // Numbers and booleans have no text to search and are kept.
    if (!text) {
        return false;
    }
    return text->find('/') != std::string::npos || mentions(*text, identity.userName) ||
           mentions(*text, identity.hostName) || mentions(*text, identity.homeDirectory);
}

void scrubFrames(std::vector<CrashReportFrame> &frames, const CrashReportIdentity &identity) {
    for (auto &frame : frames) {
        frame.module = scrubPath(frame.module, identity);
        // Symbol names are ours or the libraries'; a demangled one can still carry a path.
        if (frame.function.find('/') != std::string::npos) {
            frame.function.clear();
        }
    }
}

void scrubBreadcrumbs(CrashReport &report) {
    if (!report.breadcrumbs) {
        return;
    }
    std::vector<CrashReportBreadcrumb> kept;
    for (const auto &breadcrumb : *report.breadcrumbs) {
        if (auto rebuilt = filterBreadcrumb(breadcrumb)) {
            kept.push_back(std::move(*rebuilt));
        }
    }
    if (kept.empty()) {
        report.breadcrumbs.reset();
        return;
    }
    if (kept.size() > kMaximumBreadcrumbs) {
        // The front is cut: with 53 kept, the first 3 are erased and the last 50 stay. The limit
        // applies after filtering, so foreign breadcrumbs use up none of the places.
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(kMaximumBreadcrumbs));
    }
    report.breadcrumbs = std::move(kept);
}

void scrubTags(CrashReport &report) {
    if (!report.tags) {
        return;
    }
    std::erase_if(*report.tags,
                  [](const auto &tag) { return !contains(kAllowedTagKeys, tag.first); });
    if (report.tags->empty()) {
        report.tags.reset();
    }
}

void scrubContexts(CrashReport &report, const CrashReportIdentity &identity) {
    if (!report.contexts) {
        return;
    }
    auto &contexts = *report.contexts;
    std::erase_if(contexts, [](const auto &context) {
        return !contains(kAllowedContextNames, context.first);
    });
    for (auto &[name, entries] : contexts) {
        if (name == "tavlo") {
            // In this context the key must be listed and the value must be a string; a number
            // under a listed key goes too.
            std::erase_if(entries, [](const auto &entry) {
                return !contains(kAllowedDiagnosticContextKeys, entry.first) ||
                       !std::holds_alternative<std::string>(entry.second);
            });
        } else {
            std::erase_if(entries, [&identity](const auto &entry) {
                return isPersonal(entry.second, identity);
            });
        }
    }
    // Only this context is dropped when empty; another allowed one may stay with no entries.
    if (const auto tavlo = contexts.find("tavlo");
        tavlo != contexts.end() && tavlo->second.empty()) {
        contexts.erase(tavlo);
    }
    if (contexts.empty()) {
        report.contexts.reset();
    }
}

} // namespace

CrashReportBreadcrumb makeBreadcrumb(DiagnosticEvent event, WallTime timestamp) {
    return {"tavlo",
            breadcrumbLevel(event) == BreadcrumbLevel::error ? "error" : "info",
            std::string(rawValue(event)),
            timestamp,
            {},
            {}};
}

std::optional<CrashReportBreadcrumb> filterBreadcrumb(const CrashReportBreadcrumb &breadcrumb) {
    if (breadcrumb.category != "tavlo" || !breadcrumb.message || !breadcrumb.timestamp) {
        return std::nullopt;
    }
    const auto event = parseDiagnosticEvent(*breadcrumb.message);
    if (!event) {
        return std::nullopt;
    }
    // The level is worked out again from the event, so whatever the incoming breadcrumb recorded
    // as its level is discarded.
    return makeBreadcrumb(*event, *breadcrumb.timestamp);
}

CrashReport scrub(CrashReport report, const CrashReportIdentity &identity) {
    report.user.reset();
    report.serverName.reset();
    report.request.reset();
    report.transaction.reset();
    report.extra.reset();
    report.message.reset();
    scrubBreadcrumbs(report);
    scrubTags(report);
    scrubContexts(report, identity);
    if (report.exception) {
        const auto &value = report.exception->value;
        // The exception itself stays with its type and frames; only the message is blanked.
        if (!contains(kOwnExceptionMessages, value) && !parseDiagnosticEvent(value)) {
            report.exception->value.clear();
        }
        scrubFrames(report.exception->frames, identity);
    }
    for (auto &thread : report.threads) {
        scrubFrames(thread.frames, identity);
        if (mentions(thread.name, identity.userName) ||
            thread.name.find('/') != std::string::npos) {
            thread.name.clear();
        }
    }
    for (auto &image : report.images) {
        image.codeFile = scrubPath(image.codeFile, identity);
    }
    return report;
}

} // namespace tavlo
