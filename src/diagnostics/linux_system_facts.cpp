/*
 * Describes the running Linux system from small text files, uname and compile-time macros. The
 * file helpers turn a missing or malformed file into empty text or no number, and the public
 * functions answer that with a fallback, a shorter description or "unknown". Nothing is cached, so
 * each call reads the files again.
 */
#include "diagnostics/linux_system_facts.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include <sys/utsname.h>

namespace tavlo {

namespace {

// One value of an os-release file, its quotes removed ("" when absent).
std::string osReleaseValue(std::string_view text, std::string_view key) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto line = text.substr(start, end - start);
        // The "=" must follow the key directly, so "NAME" matches neither "PRETTY_NAME=" nor a
        // longer key that begins with it. The size test keeps the index in range.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            auto value = line.substr(key.size() + 1);
            // Only a matching pair of quotes is removed; the length test stops a lone quote from
            // counting as both ends. Escapes inside the value stay as written.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
        // Without a final newline, end is the text size, so start moves past it and the loop ends.
        start = end + 1;
    }
    return {};
}

std::string readText(const std::filesystem::path &path) {
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The whole text must be a number once trailing newlines and spaces are gone: "45000\n" gives
// 45000, "45000 mC" gives nothing.
std::optional<long long> readNumber(const std::filesystem::path &path) {
    auto text = readText(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::string linuxSystemDescription(std::string_view osRelease, std::string_view kernelRelease) {
    std::string description = "Linux";
    auto name = osReleaseValue(osRelease, "PRETTY_NAME");
    if (name.empty()) {
        name = osReleaseValue(osRelease, "NAME");
    }
    if (!name.empty()) {
        description += " " + name;
    }
    if (!kernelRelease.empty()) {
        description += " (kernel " + std::string(kernelRelease) + ")";
    }
    return description;
}

std::string currentLinuxSystemDescription() {
    auto osRelease = readText("/etc/os-release");
    // An empty file is treated like a missing one.
    if (osRelease.empty()) {
        osRelease = readText("/usr/lib/os-release");
    }
    utsname names{};
    const std::string kernel = ::uname(&names) == 0 ? names.release : "";
    return linuxSystemDescription(osRelease, kernel);
}

// Takes the worst level over all readable zones. With trip points passive 95000, hot 100000 and
// critical 105000, in the kernel's thousandths of a degree Celsius, a temperature of 96000 reaches
// only the first and gives "fair".
std::string thermalState(const std::filesystem::path &thermalRoot) {
    // 0 nominal, 1 fair, 2 serious, 3 critical; -1 nothing read.
    int worst = -1;
    std::error_code error;
    // With the error code, a root that cannot be opened gives an empty iteration instead of an
    // exception, and the result is "unknown".
    for (const auto &zone : std::filesystem::directory_iterator(thermalRoot, error)) {
        if (zone.path().filename().string().rfind("thermal_zone", 0) != 0) {
            continue;
        }
        const auto temperature = readNumber(zone.path() / "temp");
        if (!temperature) {
            continue;
        }
        int level = 0;
        for (int trip = 0; trip < 32; ++trip) {
            const auto prefix = "trip_point_" + std::to_string(trip) + "_";
            const auto limit = readNumber(zone.path() / (prefix + "temp"));
            // Trip points are read in order from 0, so the first one without a readable
            // temperature ends the search.
            if (!limit) {
                break;
            }
            auto type = readText(zone.path() / (prefix + "type"));
            while (!type.empty() && type.back() == '\n') {
                type.pop_back();
            }
            // A limit of zero or less is skipped, since almost any temperature would count as
            // having reached it.
            if (*limit <= 0 || *temperature < *limit) {
                continue;
            }
            if (type == "critical") {
                level = std::max(level, 3);
            } else if (type == "hot") {
                level = std::max(level, 2);
            } else if (type == "passive") {
                level = std::max(level, 1);
            }
        }
        // A zone with a temperature but no reached trip point contributes 0, which lifts the
        // result from "unknown" to "nominal".
        worst = std::max(worst, level);
    }
    switch (worst) {
    case 0:
        return "nominal";
    case 1:
        return "fair";
    case 2:
        return "serious";
    case 3:
        return "critical";
    default:
        return "unknown";
    }
}

// Fixed when the program is built, so it names the build's target even if the machine emulates it.
std::string buildArchitecture() {
#if defined(__x86_64__)
    return "x86-64";
#elif defined(__aarch64__)
    return "ARM64";
#else
    return "unknown";
#endif
}

} // namespace tavlo
