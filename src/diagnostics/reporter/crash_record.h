#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "diagnostics/crash_report.h"

namespace tavlo {

// The crash record file: plain fixed-size structures, so that the signal handler writes it with
// nothing but write(2). When the handler is installed, the file receives the prefix (header and
// module list), and a run that ends cleanly removes the file. A crash appends one CrashRecordCrash
// and syncs it before walking the stack, then appends one CrashRecordStack: a fault in the walk
// still leaves the signal, the faulting instruction and the breadcrumbs. A file that holds only the
// prefix, or part of the crash, belongs to a run that died before its writer finished.
inline constexpr std::size_t kCrashRecordMaximumModules = 512;
inline constexpr std::size_t kCrashRecordMaximumFrames = 64;
inline constexpr std::size_t kCrashRecordBreadcrumbs = 50;
inline constexpr std::size_t kCrashRecordTextSize = 128;
inline constexpr std::size_t kCrashRecordMessageSize = 48;
inline constexpr std::size_t kCrashRecordBuildIdSize = 32;

struct CrashRecordHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t moduleCount;
    std::int64_t startedAtMilliseconds;
    char release[kCrashRecordTextSize];
    char dist[kCrashRecordTextSize];
    char environment[kCrashRecordTextSize];
};

struct CrashRecordModule {
    std::uint64_t base;
    std::uint64_t size;
    std::uint32_t buildIdLength;
    std::uint8_t buildId[kCrashRecordBuildIdSize];
    char name[kCrashRecordTextSize];
};

struct CrashRecordBreadcrumb {
    std::int64_t timestampMilliseconds;
    std::uint32_t isError;
    char message[kCrashRecordMessageSize];
};

struct CrashRecordCrash {
    char magic[8];
    std::int32_t signal;
    std::int32_t code;
    std::uint64_t faultAddress;
    std::uint64_t instructionAddress; // from the signal context, so known without a walk
    std::int64_t crashedAtMilliseconds;
    std::uint32_t breadcrumbCount;
    std::uint32_t reserved;
    CrashRecordBreadcrumb breadcrumbs[kCrashRecordBreadcrumbs]; // oldest first
    std::uint64_t checksum;                                     // of every byte before it
};

struct CrashRecordStack {
    char magic[8];
    std::uint32_t frameCount;
    std::uint32_t reserved;
    std::uint64_t frames[kCrashRecordMaximumFrames]; // innermost first
    std::uint64_t checksum;                          // of every byte before it
};

inline constexpr char kCrashRecordHeaderMagic[8] = {'T', 'V', 'C', 'R', 'A', 'S', 'H', '1'};
inline constexpr char kCrashRecordCrashMagic[8] = {'T', 'V', 'S', 'I', 'G', 'N', 'L', '2'};
inline constexpr char kCrashRecordStackMagic[8] = {'T', 'V', 'S', 'T', 'A', 'C', 'K', '2'};
inline constexpr std::uint32_t kCrashRecordVersion = 2;

// The exception of a crash whose writer died before it finished: the run crashed, nothing more is
// known.
inline constexpr std::string_view kCrashWithoutDetailsType = "Crash";
inline constexpr std::string_view kCrashWithoutDetailsValue = "crashed, no details";

// FNV-1a over the bytes; safe in a signal handler.
[[nodiscard]] inline std::uint64_t crashRecordChecksum(const void *bytes, std::size_t size) {
    std::uint64_t hash = 1469598103934665603ULL;
    const auto *data = static_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ULL;
    }
    return hash;
}

// Copies `text` into a fixed field, cut to fit and always terminated; safe in a signal handler.
inline void copyCrashRecordText(char *field, std::size_t size, std::string_view text) {
    std::size_t i = 0;
    for (; i + 1 < size && i < text.size(); ++i) {
        field[i] = text[i];
    }
    for (; i < size; ++i) {
        field[i] = '\0';
    }
}

// The prefix for the modules and facts of this run.
[[nodiscard]] std::string crashRecordPrefix(const std::vector<CrashReportImage> &modules,
                                            const CrashReport &facts, WallTime startedAt);

// The name of a fatal signal as reports show it ("SIGSEGV"); "signal N" for any other.
[[nodiscard]] std::string crashSignalName(int signal);

// What a crash record file held.
struct UnreadableCrashRecord {
    std::string reason; // "truncated header", "corrupt crash", ...: for the debug log
};
using CrashRecordReading = std::variant<CrashReport, UnreadableCrashRecord>;

// Reads a whole record file into a fatal report: the signal as the exception, the stack as the
// crashed thread's frames with the module each address lies in, the modules as images, the
// breadcrumbs, and the release, dist and environment of the run that crashed. A stack that was
// never written or is damaged leaves the faulting instruction as the only frame; a record whose
// crash part is missing or cut short reads as a fatal report "crashed, no details" dated when the
// run started. Unreadable only when the prefix or a whole crash part is damaged.
[[nodiscard]] CrashRecordReading readCrashRecord(std::string_view bytes);

} // namespace tavlo
