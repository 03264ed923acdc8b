#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "personal/disabled_application_store.h"

namespace tavlo {

// Turns chosen or dropped files into excluded applications. A file counts when it is a regular
// file (links followed) of at most `kMaxEntryBytes` holding a [Desktop Entry] group and named
// "<id>.desktop"; its identity is its desktop-file id (the path below an "applications" folder,
// else the file name), its name the entry's Name, else the file name without its suffix. The file
// is only read, never executed. Anything else is refused with "<file name> has no bundle
// identifier.", the program's own entry with "<program name> cannot disable itself.". Main thread.
class ApplicationExclusion {
public:
    static constexpr std::uintmax_t kMaxEntryBytes = 256 * 1024;

    struct Identity {
        std::string bundleIdentifier; // the program's own desktop-file id
        std::string displayName;      // its name, for the refusal
    };
    struct Outcome {
        std::vector<DisabledApplication> accepted; // in the order given
        std::vector<std::string> refusals;         // one line per refused file, in the order given
    };

    explicit ApplicationExclusion(Identity self);

    [[nodiscard]] Outcome examine(const std::vector<std::filesystem::path> &files) const;
    // Whether a drop offers at least one file that may be a desktop entry (judged by its name).
    [[nodiscard]] static bool mayAccept(const std::vector<std::filesystem::path> &files);
    // Examines the files, adds every acceptable one to the store, and returns the refusal
    // message (lines joined with a line feed), empty when nothing was refused.
    [[nodiscard]] std::string addApplications(const std::vector<std::filesystem::path> &files,
                                              DisabledApplicationStore &store) const;

private:
    Identity self_;
};

} // namespace tavlo
