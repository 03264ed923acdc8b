/*
 * Checks files on their way to becoming excluded applications and hands the accepted ones to the
 * store. Each file passes from path to desktop-file id, then to a size-limited read and parse, and
 * ends up either accepted or as one refusal line. Examining changes nothing; only adding writes to
 * the store, and one bad file does not stop the others.
 */
#include "settings/application_exclusion.h"

#include <optional>
#include <system_error>

#include "accessibility/application_identity.h"
#include "foundation/file_io.h"

namespace tavlo {

namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

// The desktop-file id: the path below the last "applications" folder, else the bare file name.
std::optional<std::string> idOf(const std::filesystem::path &file) {
    std::filesystem::path relative;
    bool below = false;
    for (const auto &part : file) {
        if (part == "applications") {
            // Starting over at each "applications" folder makes the last one count:
            // /a/applications/b/applications/kde/x.desktop leaves kde/x.desktop.
            relative.clear();
            below = true;
        } else if (below) {
            relative /= part;
        }
    }
    // A path that ends at the "applications" folder itself leaves nothing below it, so its own
    // name is used.
    if (!below || relative.empty()) {
        relative = file.filename();
    }
    return desktopFileId(relative.generic_string());
}

std::optional<DesktopEntry> readEntry(const std::filesystem::path &file, const std::string &id) {
    // With an error code the check answers false for a missing or unreachable path instead of
    // throwing.
    std::error_code error;
    // Devices, pipes and folders are refused before anything opens them.
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const auto text = readFile(file, ApplicationExclusion::kMaxEntryBytes);
    if (!text) {
        return std::nullopt;
    }
    return parseDesktopEntry(*text, id, file.string());
}

} // namespace

ApplicationExclusion::ApplicationExclusion(Identity self) : self_(std::move(self)) {}

ApplicationExclusion::Outcome
ApplicationExclusion::examine(const std::vector<std::filesystem::path> &files) const {
    Outcome outcome;
    for (const auto &file : files) {
        const auto id = idOf(file);
        // Without an id the file is refused before the disk is touched.
        const auto entry = id ? readEntry(file, *id) : std::nullopt;
        if (!entry) {
            outcome.refusals.push_back(file.filename().string() + " has no bundle identifier.");
            continue;
        }
        if (entry->id == self_.bundleIdentifier) {
            outcome.refusals.push_back(self_.displayName + " cannot disable itself.");
            continue;
        }
        // A missing or empty Name falls back to the file name, so org.x.desktop is listed as
        // org.x.
        auto name = entry->name && !entry->name->empty() ? *entry->name : file.stem().string();
        outcome.accepted.push_back({entry->id, std::move(name), file.string()});
    }
    return outcome;
}

bool ApplicationExclusion::mayAccept(const std::vector<std::filesystem::path> &files) {
    for (const auto &file : files) {
        // Only names are compared, case-sensitively and without disk access, so this is cheap
        // during a drag; one match is enough, and examine() still judges each file.
        if (file.filename().string().ends_with(kDesktopSuffix)) {
            return true;
        }
    }
    return false;
}

std::string ApplicationExclusion::addApplications(const std::vector<std::filesystem::path> &files,
                                                  DisabledApplicationStore &store) const {
    auto outcome = examine(files);
    for (auto &application : outcome.accepted) {
        store.add(std::move(application));
    }
    std::string message;
    for (const auto &line : outcome.refusals) {
        // The separator goes before every line but the first, so the message has no trailing line
        // feed.
        if (!message.empty()) {
            message += '\n';
        }
        message += line;
    }
    return message;
}

} // namespace tavlo
