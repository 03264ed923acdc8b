/*
 * Turns selection ends as Chromium reports them into code-point offsets, and tells a placed range
 * from an unplaced one, without keeping state.
 */
#include "platform/linux/atspi/chromium_selection_offsets.h"

#include <algorithm>

namespace tavlo {

std::int64_t chromiumSelectionEnd(std::u32string_view leading, std::int64_t reported) {
    if (reported <= 0) {
        return 0;
    }
    const auto counted = std::min<std::int64_t>(reported, static_cast<std::int64_t>(leading.size()));
    std::int64_t offset = reported - counted; // past the known text: one to one
    for (std::int64_t i = 0; i < counted; ++i) {
        // For an emoji followed by "a", a reported 2 becomes 2 + 1 = 3.
        offset += leading[static_cast<std::size_t>(i)] > 0xFFFF ? 2 : 1;
    }
    return offset;
}

bool chromiumPlacesSelection(std::int64_t first, std::int64_t last) {
    return first >= 0 && last > first;
}

} // namespace tavlo
