// Any bytes as an outbox file: an envelope or none, never a crash. What parses must survive
// serialising and parsing again with the same items.
#include "diagnostics/reporter/envelope.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto envelope =
        tavlo::Envelope::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!envelope) {
        return 0;
    }
    const auto again = tavlo::Envelope::parse(envelope->serialize());
    if (!again || again->items.size() != envelope->items.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < again->items.size(); ++i) {
        if (again->items[i].payload != envelope->items[i].payload) {
            std::abort();
        }
    }
    return 0;
}
