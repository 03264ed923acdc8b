// Any bytes as a crash record left by an earlier run: a report or a reason, never a crash.
#include "diagnostics/reporter/crash_record.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    (void)tavlo::readCrashRecord(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
