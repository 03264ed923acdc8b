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
    // Two ASCII characters always have a boundary between them, except a carriage return and line
    // feed; this spares the break iterator on the common path.
    const auto last = static_cast<unsigned char>(prefix.back());
    const auto next = static_cast<unsigned char>(text[prefix.size()]);
    if (last < 0x80 && next < 0x80) {
        return !(last == '\r' && next == '\n');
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
