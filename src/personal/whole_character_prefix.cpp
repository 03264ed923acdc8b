#include "personal/whole_character_prefix.h"

#include "foundation/text.h"

namespace tavlo::detail {

bool startsWithWholeCharacters(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    if (prefix.empty() || prefix.size() == text.size()) {
        return true;
    }
    std::size_t offset = 0;
    for (const auto &cluster : graphemeClusters(text)) {
        offset += cluster.size();
        if (offset >= prefix.size()) {
            return offset == prefix.size();
        }
    }
    return false;
}

} // namespace tavlo::detail
