/*
 * Checks and conversions layered over the virtual reads of an element. Bad limits and ranges are
 * answered here with an empty result before readChildren or readTextMarkerBounds is called, and
 * marker pairs become a caret index or a range. caretLocation combines both kinds of selection
 * into one insertion point.
 */
#include "accessibility/accessibility_element.h"

namespace tavlo {

std::vector<AccessibilityElementRef> AccessibilityElement::children(std::int64_t limit) const {
    if (limit < 1) {
        return {};
    }
    return readChildren(limit);
}

std::optional<ScreenRect> AccessibilityElement::textMarkerBounds(TextRange range) const {
    if (range.location < 0 || range.length < 0) {
        return std::nullopt;
    }
    return readTextMarkerBounds(range);
}

std::optional<std::int64_t> AccessibilityElement::selectedTextMarkerCaretIndex() const {
    const auto markers = selectedTextMarkerRange();
    if (!markers || markers->start != markers->end) {
        return std::nullopt;
    }
    return markers->start;
}

// Reversed markers give none, so the length is never negative: 4 and 9 become location 4, length
// 5, and equal markers give length 0.
std::optional<TextRange> AccessibilityElement::selectedTextMarkerCharacterRange() const {
    const auto markers = selectedTextMarkerRange();
    if (!markers || markers->end < markers->start) {
        return std::nullopt;
    }
    return TextRange{markers->start, markers->end - markers->start};
}

bool sameElement(const AccessibilityElementRef &a, const AccessibilityElementRef &b) {
    if (!a || !b) {
        return !a && !b;
    }
    // Equal pointers settle it without asking isSame; both are non-null by now.
    return a == b || a->isSame(*b);
}

std::optional<CaretLocation> caretLocation(const AccessibilityElement &element) {
    // Compared as unsigned so that negative locations fail the same test as huge ones.
    const auto inRange = [](std::int64_t location) {
        // For example, -1 becomes 2^64 - 1, far above the limit.
        return static_cast<std::uint64_t>(location) <= static_cast<std::uint64_t>(kMaximumCaretIndex);
    };
    if (const auto selected = element.selectedTextRange(); selected && selected->length == 0 && inRange(selected->location)) {
        return CaretLocation{selected->location, CaretLocation::Source::selectedTextRange};
    }
    // Reached also when the plain selection is non-empty or out of range, not just when it is
    // missing.
    if (const auto marker = element.selectedTextMarkerCharacterRange();
        marker && marker->length == 0 && inRange(marker->location)) {
        return CaretLocation{marker->location, CaretLocation::Source::textMarker};
    }
    return std::nullopt;
}

} // namespace tavlo
