#include "diagnostics/reporter/crash_record.h"

#include <csignal>
#include <cstring>

namespace tavlo {

namespace {

template <std::size_t N> std::string fixedText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

template <std::size_t N> bool isTerminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

std::string hexBytes(const std::uint8_t *bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

WallTime fromMilliseconds(std::int64_t milliseconds) {
    return WallTime(
        std::chrono::duration_cast<WallClock::duration>(std::chrono::milliseconds{milliseconds}));
}

std::int64_t toMilliseconds(WallTime time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace

std::string crashRecordPrefix(const std::vector<CrashReportImage> &modules,
                              const CrashReport &facts, WallTime startedAt) {
    CrashRecordHeader header{};
    std::memcpy(header.magic, kCrashRecordHeaderMagic, sizeof header.magic);
    header.version = kCrashRecordVersion;
    const auto count = std::min(modules.size(), kCrashRecordMaximumModules);
    header.moduleCount = static_cast<std::uint32_t>(count);
    header.startedAtMilliseconds = toMilliseconds(startedAt);
    copyCrashRecordText(header.release, sizeof header.release, facts.release);
    copyCrashRecordText(header.dist, sizeof header.dist, facts.dist);
    copyCrashRecordText(header.environment, sizeof header.environment, facts.environment);
    std::string bytes(reinterpret_cast<const char *>(&header), sizeof header);
    for (std::size_t i = 0; i < count; ++i) {
        const auto &image = modules[i];
        CrashRecordModule module{};
        module.base = image.imageAddress;
        module.size = image.imageSize;
        // The build id travels as hexadecimal text in reports; here as its bytes.
        std::size_t length = 0;
        for (std::size_t k = 0; k + 1 < image.buildId.size() && length < kCrashRecordBuildIdSize;
             k += 2) {
            module.buildId[length++] =
                static_cast<std::uint8_t>(std::stoul(image.buildId.substr(k, 2), nullptr, 16));
        }
        module.buildIdLength = static_cast<std::uint32_t>(length);
        copyCrashRecordText(module.name, sizeof module.name, image.codeFile);
        bytes.append(reinterpret_cast<const char *>(&module), sizeof module);
    }
    return bytes;
}

std::string crashSignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal " + std::to_string(signal);
    }
}

CrashRecordReading readCrashRecord(std::string_view bytes) {
    CrashRecordHeader header{};
    if (bytes.size() < sizeof header) {
        return UnreadableCrashRecord{"truncated header"};
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.magic, kCrashRecordHeaderMagic, sizeof header.magic) != 0 ||
        header.version != kCrashRecordVersion || header.moduleCount > kCrashRecordMaximumModules ||
        !isTerminated(header.release) || !isTerminated(header.dist) ||
        !isTerminated(header.environment)) {
        return UnreadableCrashRecord{"bad header"};
    }
    const auto prefixSize = sizeof header + header.moduleCount * sizeof(CrashRecordModule);
    if (bytes.size() < prefixSize) {
        return UnreadableCrashRecord{"truncated module list"};
    }
    if (bytes.size() == prefixSize) {
        return NoCrashInRecord{};
    }
    if (bytes.size() != prefixSize + sizeof(CrashRecordCrash)) {
        return UnreadableCrashRecord{bytes.size() < prefixSize + sizeof(CrashRecordCrash)
                                         ? "truncated crash"
                                         : "unexpected length"};
    }
    CrashRecordCrash crash{};
    std::memcpy(&crash, bytes.data() + prefixSize, sizeof crash);
    if (std::memcmp(crash.magic, kCrashRecordCrashMagic, sizeof crash.magic) != 0 ||
        crash.checksum != crashRecordChecksum(&crash, offsetof(CrashRecordCrash, checksum)) ||
        crash.frameCount > kCrashRecordMaximumFrames ||
        crash.breadcrumbCount > kCrashRecordBreadcrumbs) {
        return UnreadableCrashRecord{"corrupt crash"};
    }

    CrashReport report;
    report.level = "fatal";
    report.release = fixedText(header.release);
    report.dist = fixedText(header.dist);
    report.environment = fixedText(header.environment);
    report.timestamp = fromMilliseconds(crash.crashedAtMilliseconds);
    for (std::uint32_t i = 0; i < header.moduleCount; ++i) {
        CrashRecordModule module{};
        std::memcpy(&module, bytes.data() + sizeof header + i * sizeof module, sizeof module);
        if (!isTerminated(module.name) || module.buildIdLength > kCrashRecordBuildIdSize) {
            return UnreadableCrashRecord{"corrupt module list"};
        }
        report.images.push_back({fixedText(module.name),
                                 hexBytes(module.buildId, module.buildIdLength), module.base,
                                 module.size});
    }
    std::vector<CrashReportFrame> frames;
    for (std::uint32_t i = 0; i < crash.frameCount; ++i) {
        CrashReportFrame frame;
        frame.instructionAddress = crash.frames[i];
        for (const auto &image : report.images) {
            if (frame.instructionAddress >= image.imageAddress &&
                frame.instructionAddress - image.imageAddress < image.imageSize) {
                frame.module = image.codeFile;
                break;
            }
        }
        frames.push_back(std::move(frame));
    }
    const auto name = crashSignalName(crash.signal);
    report.exception = CrashReportException{name, name, frames};
    report.threads.push_back({"", true, std::move(frames)});
    std::vector<CrashReportBreadcrumb> breadcrumbs;
    for (std::uint32_t i = 0; i < crash.breadcrumbCount; ++i) {
        const auto &stored = crash.breadcrumbs[i];
        if (!isTerminated(stored.message)) {
            return UnreadableCrashRecord{"corrupt breadcrumbs"};
        }
        breadcrumbs.push_back({"tavlo",
                               stored.isError ? "error" : "info",
                               fixedText(stored.message),
                               fromMilliseconds(stored.timestampMilliseconds),
                               {},
                               {}});
    }
    if (!breadcrumbs.empty()) {
        report.breadcrumbs = std::move(breadcrumbs);
    }
    return report;
}

} // namespace tavlo
