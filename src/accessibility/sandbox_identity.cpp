/*
 * Reads a sandbox's information file below a root folder and parses it into an application and
 * instance name. The readers open the root, fetch the file with a size limit and a mount table to
 * go by, close the root again and hand the text to the strict parser. A failure at any step gives
 * none, so callers cannot tell a missing file from a malformed one.
 */
#include "accessibility/sandbox_identity.h"

#include <algorithm>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/file_io.h"

namespace tavlo {

namespace {

constexpr std::size_t kLongestName = 255;
constexpr std::string_view kSandboxInfoName = ".flatpak-info";
// A desktop's mount table runs to a few hundred lines at most.
constexpr std::size_t kMaximumMountTableSize = 1024 * 1024;

[[nodiscard]] std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

[[nodiscard]] bool isPlainName(std::string_view name) {
    return !name.empty() && name.size() <= kLongestName &&
           std::all_of(name.begin(), name.end(), [](char c) {
               // Spelled out as ASCII ranges, so the result does not depend on the locale.
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
           });
}

} // namespace

std::optional<SandboxIdentity> parseSandboxIdentity(std::string_view keyfile) {
    if (keyfile.size() > kMaximumSandboxInfoSize || keyfile.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // The sets and names hold views into the caller's text; only the two names returned are
    // copied.
    std::set<std::string_view> groups;
    std::set<std::pair<std::string_view, std::string_view>> keys;
    std::string_view group;
    std::optional<std::string_view> application;
    std::optional<std::string_view> instance;
    while (!keyfile.empty()) {
        const auto end = keyfile.find('\n');
        auto line = keyfile.substr(0, end);
        keyfile = end == std::string_view::npos ? std::string_view() : keyfile.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // A lone "[" fails here too, so the line has both brackets to strip below.
            if (line.back() != ']') {
                return std::nullopt;
            }
            group = line.substr(1, line.size() - 2);
            if (!groups.insert(group).second) {
                return std::nullopt;
            }
            continue;
        }
        const auto equals = line.find('=');
        // Refuses a line without "=", and a key that stands before the first group or under an
        // empty "[]".
        if (equals == std::string_view::npos || group.empty()) {
            return std::nullopt;
        }
        const auto key = trimmed(line.substr(0, equals));
        // Only the first "=" separates, so a value may contain more of them.
        const auto value = trimmed(line.substr(equals + 1));
        // Keys are compared together with their group: "name" may stand in two groups, but not
        // twice in one.
        if (!keys.insert({group, key}).second) {
            return std::nullopt;
        }
        if (group == "Application" && key == "name") {
            application = value;
        } else if (group == "Instance" && key == "instance-id") {
            instance = value;
        }
    }
    // Checked after the whole text is read, so a malformed line after both names still rejects the
    // file.
    if (!application || !instance || !isPlainName(*application) || !isPlainName(*instance)) {
        return std::nullopt;
    }
    return SandboxIdentity{std::string(*application), std::string(*instance)};
}

std::optional<SandboxIdentity> readSandboxIdentityBelow(const std::filesystem::path &root) {
    // `O_PATH` gives a descriptor that only marks the folder's place, enough to look up a file
    // below it.
    const int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return std::nullopt;
    }
    const auto contents = readForeignFileBeneath(
        folder, kSandboxInfoName, kMaximumSandboxInfoSize,
        [] {
            // The folder is opened in this process's own view of the file system, so its own mount
            // table applies.
            const auto table = readForeignFile("/proc/self/mountinfo", kMaximumMountTableSize);
            return table ? std::optional(*table) : std::nullopt;
        },
        {});
    ::close(folder);
    return contents ? parseSandboxIdentity(*contents) : std::nullopt;
}

std::optional<SandboxIdentity> readSandboxIdentity(const ProcessHandle &process) {
    const int root = process.openRoot();
    if (root < 0) {
        return std::nullopt;
    }
    // The process's own mount table names the mounts its root shows.
    const auto contents = readForeignFileBeneath(
        root, kSandboxInfoName, kMaximumSandboxInfoSize,
        [&] { return process.readProcFile("mountinfo", kMaximumMountTableSize); },
        kSandboxInfoFileSystems);
    ::close(root);
    // The process must still be running once the file has been read, otherwise the contents are
    // dropped.
    return contents && process.isRunning() ? parseSandboxIdentity(*contents) : std::nullopt;
}

// The handle lives until the read is over, so the number is resolved to a process only once.
std::optional<SandboxIdentity> readSandboxIdentity(std::int32_t process) {
    const auto handle = ProcessHandle::open(process);
    return handle ? readSandboxIdentity(*handle) : std::nullopt;
}

} // namespace tavlo
