/*
 * Builds the part of a crash record that is known before a crash, and turns a stored record back
 * into a report. A record is a run of raw structs: header, modules, crash, then stack.
 * crashRecordPrefix() produces the first two, and readCrashRecord() checks each part before using
 * it. A damaged header, module list or crash makes the record unreadable, whereas a cut-off crash
 * or an unusable stack only leaves the report with less detail. Since the structs are copied byte
 * for byte, writing and reading must agree on layout and byte order.
 */
#include "diagnostics/reporter/crash_record.h"

#include <algorithm>
#include <csignal>
#include <cstring>

namespace tavlo {

namespace {

// Stops at the first zero byte or at the end of the field, so text without a terminator is not
// read past its array.
template <std::size_t N> std::string fixedText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Text that fills the whole field without a zero byte fails this test, and the reader then rejects
// the record.
template <std::size_t N> bool isTerminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

// Writes two lowercase digits per byte, high half first, so the byte 10 becomes "0a". This
// reverses the build id conversion in crashRecordPrefix().
std::string hexBytes(const std::uint8_t *bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// A stored time is input: clamped to what the wall clock can hold, so that no value overflows.
WallTime fromMilliseconds(std::int64_t milliseconds) {
    constexpr auto kLatest =
        std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::duration::max()).count();
    constexpr auto kEarliest =
        std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::duration::min()).count();
    // Staying one millisecond inside both limits keeps the conversion to the clock's own unit in
    // range even for the extreme stored values.
    return WallTime(std::chrono::duration_cast<WallClock::duration>(
        std::chrono::milliseconds{std::clamp(milliseconds, kEarliest + 1, kLatest - 1)}));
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
    // Modules past the maximum are left out. The header must hold this reduced count, because the
    // reader computes from it where the crash part begins.
    const auto count = std::min(modules.size(), kCrashRecordMaximumModules);
    header.moduleCount = static_cast<std::uint32_t>(count);
    // Becomes the report's time if the run ends without a whole crash part.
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
        // Takes two digits at a time until the field is full, and ignores an odd last digit:
        // "0aff3" gives the bytes 10 and 255. The text has to be hexadecimal, as std::stoul throws
        // on a pair it cannot parse.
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

// Signals outside the five named ones keep their number, for example "signal 15".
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

// Returns either a report or the reason why the bytes cannot be used. The input is treated as
// possibly cut short or damaged, so each size is tested before the copy that depends on it.
CrashRecordReading readCrashRecord(std::string_view bytes) {
    CrashRecordHeader header{};
    if (bytes.size() < sizeof header) {
        return UnreadableCrashRecord{"truncated header"};
    }
    // Copied into a local struct because the bytes may not be aligned for it.
    std::memcpy(&header, bytes.data(), sizeof header);
    // The module count is limited here, before it is used to compute sizes and offsets.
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

    CrashReport report;
    report.level = "fatal";
    report.release = fixedText(header.release);
    report.dist = fixedText(header.dist);
    report.environment = fixedText(header.environment);
    for (std::uint32_t i = 0; i < header.moduleCount; ++i) {
        CrashRecordModule module{};
        std::memcpy(&module, bytes.data() + sizeof header + i * sizeof module, sizeof module);
        // The length must be checked before hexBytes() reads that many bytes from the fixed array.
        if (!isTerminated(module.name) || module.buildIdLength > kCrashRecordBuildIdSize) {
            return UnreadableCrashRecord{"corrupt module list"};
        }
        report.images.push_back({fixedText(module.name),
                                 hexBytes(module.buildId, module.buildIdLength), module.base,
                                 module.size});
    }
    auto rest = bytes.substr(prefixSize);
    if (rest.size() < sizeof(CrashRecordCrash)) {
        // The run died before its crash was written whole: all that is known is that it ended.
        report.timestamp = fromMilliseconds(header.startedAtMilliseconds);
        // This report carries the module list but no threads or breadcrumbs.
        report.exception = CrashReportException{
            std::string(kCrashWithoutDetailsType), std::string(kCrashWithoutDetailsValue), {}};
        return report;
    }
    CrashRecordCrash crash{};
    std::memcpy(&crash, rest.data(), sizeof crash);
    rest.remove_prefix(sizeof crash);
    // The checksum covers the bytes in front of its own field. The breadcrumb count is limited
    // separately, because it bounds the loop over the fixed array further down.
    if (std::memcmp(crash.magic, kCrashRecordCrashMagic, sizeof crash.magic) != 0 ||
        crash.checksum != crashRecordChecksum(&crash, offsetof(CrashRecordCrash, checksum)) ||
        crash.breadcrumbCount > kCrashRecordBreadcrumbs) {
        return UnreadableCrashRecord{"corrupt crash"};
    }
    report.timestamp = fromMilliseconds(crash.crashedAtMilliseconds);

    // The stack, when the walk finished and its part is whole; else the faulting instruction.
    std::vector<std::uint64_t> addresses;
    CrashRecordStack stack{};
    // The remainder must be exactly one stack in size; anything shorter or longer is ignored as a
    // stack.
    if (rest.size() == sizeof stack) {
        std::memcpy(&stack, rest.data(), sizeof stack);
    }
    // A stack that fails these tests does not reject the record. The crash part has already passed
    // its own checks and still supplies one address.
    if (rest.size() == sizeof stack &&
        std::memcmp(stack.magic, kCrashRecordStackMagic, sizeof stack.magic) == 0 &&
        stack.checksum == crashRecordChecksum(&stack, offsetof(CrashRecordStack, checksum)) &&
        stack.frameCount > 0 && stack.frameCount <= kCrashRecordMaximumFrames) {
        addresses.assign(stack.frames, stack.frames + stack.frameCount);
    } else if (crash.instructionAddress != 0) {
        addresses.push_back(crash.instructionAddress);
    }
    std::vector<CrashReportFrame> frames;
    for (const auto address : addresses) {
        CrashReportFrame frame;
        frame.instructionAddress = address;
        for (const auto &image : report.images) {
            // Testing the lower bound first keeps the subtraction from wrapping, and subtracting
            // avoids an overflow in base plus size. For base 0x1000 and size 0x200, 0x11ff is
            // inside and 0x1200 is not. An address in no module keeps its frame, without a module
            // name.
            if (address >= image.imageAddress && address - image.imageAddress < image.imageSize) {
                frame.module = image.codeFile;
                break;
            }
        }
        frames.push_back(std::move(frame));
    }
    const auto name = crashSignalName(crash.signal);
    // The exception gets a copy of the frames, so it must be built before the next line moves them
    // away.
    report.exception = CrashReportException{name, name, frames};
    report.threads.push_back({"", true, std::move(frames)});
    std::vector<CrashReportBreadcrumb> breadcrumbs;
    for (std::uint32_t i = 0; i < crash.breadcrumbCount; ++i) {
        const auto &stored = crash.breadcrumbs[i];
        // A single unterminated message rejects the whole record, including the frames already
        // read.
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
    // With no stored breadcrumbs the report's field is left as it was created, not set to an empty
    // list.
    if (!breadcrumbs.empty()) {
        report.breadcrumbs = std::move(breadcrumbs);
    }
    return report;
}

} // namespace tavlo
