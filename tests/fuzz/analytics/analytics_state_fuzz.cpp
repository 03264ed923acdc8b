// Stored analytics state from damaged or foreign bytes: decoding never crashes, and whatever
// decodes is written back in a form that decodes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analytics/usage_analytics_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto json = tavlo::parseJson(text);
    if (!json) {
        return 0;
    }
    const auto state = tavlo::decodeUsageAnalyticsState(*json);
    if (!state) {
        return 0;
    }
    std::string written;
    try {
        written = tavlo::encodeUsageAnalyticsState(*state).dump(
            -1, ' ', false, tavlo::OrderedJson::error_handler_t::strict);
    } catch (const tavlo::OrderedJson::exception &) {
        return 0; // text that is not valid UTF-8 is refused when written, as the engine does
    }
    const auto reread = tavlo::parseJson(written);
    if (!reread || !tavlo::decodeUsageAnalyticsState(*reread)) {
        std::abort();
    }
    return 0;
}
