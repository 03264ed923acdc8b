// Any bytes as an LZFSE stream and as a bare LZVN payload: an answer, never a crash or a hang.
// Also checks that whatever comes in survives encoding (with each block coder) and decoding.
#include "foundation/lzfse.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
constexpr std::size_t kMaxOutputBytes = std::size_t{4} << 20;
// Encoding large inputs three times would slow the run to a crawl; small ones find the same faults.
constexpr std::size_t kMaxRoundTripBytes = std::size_t{16} << 10;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    (void)tavlo::Lzfse::decode(input, kMaxOutputBytes);
    (void)tavlo::Lzfse::decodeLzvn(input, kMaxOutputBytes);
    if (size > kMaxRoundTripBytes) {
        return 0;
    }
    using Coder = tavlo::Lzfse::Coder;
    for (const auto coder : {Coder::smallest, Coder::fse, Coder::lzvn}) {
        const auto again = tavlo::Lzfse::decode(tavlo::Lzfse::encode(input, coder));
        if (!again.has_value() || *again != input) {
            std::abort();
        }
    }
    return 0;
}
