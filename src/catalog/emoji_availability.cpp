/*
 * Rejects text that cannot be a single emoji before any costly layout is tried.
 */
#include "catalog/emoji_availability.h"

#include "foundation/text.h"

namespace tavlo {

namespace {
constexpr char32_t kZeroWidthJoiner = 0x200D;
}

bool EmojiAvailability::passesTextChecks(std::string_view text) {
    // Empty text stops here; front and back need an element.
    if (text.empty() || graphemeCount(text) != 1) {
        return false;
    }
    const auto points = codePoints(text);
    return points.front() != kZeroWidthJoiner && points.back() != kZeroWidthJoiner;
}

} // namespace tavlo
