/*
 * Recognises text in which U+FEFF follows characters beyond the basic plane, and strips that
 * filler while noting pairs cut at either edge.
 */
#include "platform/linux/atspi/padded_astral_text.h"

namespace tavlo {

namespace {

constexpr char32_t kPadding = 0xFEFF;

bool isAstral(char32_t point) { return point > 0xFFFF; }

} // namespace

bool isAstralPadded(std::u32string_view points, std::size_t asked, bool toTextEnd) {
    if (points.size() != asked) {
        return false;
    }
    bool padded = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!isAstral(points[i])) {
            continue;
        }
        if (i + 1 == points.size()) {
            // The last character's padding may lie past the read, so an earlier padded pair has to
            // prove the pattern.
            return padded && !toTextEnd;
        }
        if (points[i + 1] != kPadding) {
            return false;
        }
        padded = true;
    }
    return padded;
}

UnpaddedText withoutAstralPadding(std::u32string_view points, bool fromTextStart) {
    UnpaddedText unpadded;
    unpadded.points.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // At index 0 the character before is unknown, so only the caller can say whether U+FEFF is
        // filler; after an ordinary character it stays as text.
        const bool padding =
            points[i] == kPadding && (i == 0 ? !fromTextStart : isAstral(points[i - 1]));
        if (padding) {
            unpadded.startedInsidePair = unpadded.startedInsidePair || i == 0;
            continue;
        }
        unpadded.points.push_back(points[i]);
    }
    unpadded.endsInsidePair = !points.empty() && isAstral(points.back());
    return unpadded;
}

} // namespace tavlo
