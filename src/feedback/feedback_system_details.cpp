#include "feedback/feedback_system_details.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <sys/utsname.h>

#include "foundation/file_io.h"

namespace tavlo {

namespace {

// One value of os-release text, quotes removed; absent when the key is missing or empty.
std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(key) || line.substr(key.size()).substr(0, 1) != "=") {
            continue;
        }
        line.remove_prefix(key.size() + 1);
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
            line.back() == line.front()) {
            line = line.substr(1, line.size() - 2);
        }
        if (line.empty()) {
            return std::nullopt;
        }
        return std::string(line);
    }
    return std::nullopt;
}

} // namespace

std::string feedbackOperatingSystem(std::string_view osRelease, std::string_view kernelRelease) {
    std::string name;
    if (auto pretty = osReleaseValue(osRelease, "PRETTY_NAME")) {
        name = std::move(*pretty);
    } else if (auto plain = osReleaseValue(osRelease, "NAME")) {
        name = std::move(*plain);
        if (const auto version = osReleaseValue(osRelease, "VERSION_ID")) {
            name += " " + *version;
        }
    } else {
        name = "Linux";
    }
    if (!kernelRelease.empty()) {
        name += ", Linux ";
        name += kernelRelease;
    }
    return name;
}

std::string_view feedbackArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv)
    return "riscv64";
#elif defined(__powerpc64__)
    return "ppc64le";
#else
    return "unknown";
#endif
}

FeedbackSystemDetails currentFeedbackSystemDetails(std::string versionSummary,
                                                   const std::filesystem::path &root) {
    std::string osRelease;
    for (const auto *relative : {"etc/os-release", "usr/lib/os-release"}) {
        // os-release is a few hundred bytes; the cap keeps a strange file from being read whole.
        if (auto text = readFile(root / relative, 64 * 1024)) {
            osRelease = std::move(*text);
            break;
        }
    }
    utsname system{};
    const std::string kernel = ::uname(&system) == 0 ? system.release : "";
    return {std::move(versionSummary), feedbackOperatingSystem(osRelease, kernel),
            std::string(feedbackArchitecture())};
}

} // namespace tavlo
