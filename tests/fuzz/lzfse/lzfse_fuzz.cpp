// Any bytes as an LZFSE stream and as a bare LZVN payload: an answer, never a crash or a hang.
// Also checks that whatever comes in survives an encode and decode unchanged.
#include "foundation/lzfse.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
constexpr std::size_t kMaxOutputBytes = std::size_t{4} << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    (void)tavlo::Lzfse::decode(input, kMaxOutputBytes);
    (void)tavlo::Lzfse::decodeLzvn(input, kMaxOutputBytes);
    const auto again = tavlo::Lzfse::decode(tavlo::Lzfse::encode(input));
    if (!again.has_value() || *again != input) {
        std::abort();
    }
    return 0;
}
