/*
 * Corrects reported text rectangles and finds where a trigger text starts before the caret. Each
 * function works on its arguments alone, and those that may find nothing to correct return none,
 * leaving the caller with the reported values.
 */
#include "accessibility/reported_text_geometry.h"

#include <cmath>

#include "foundation/text.h"

namespace tavlo::reported_text_geometry {

namespace {

// Frames that differ by less than this are the same: reports are rounded to whole pixels, then
// scaled.
constexpr double kSamePixel = 1;
constexpr double kSameLine = 0.5;

bool isFinite(const ScreenRect &rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
           std::isfinite(rect.height);
}

bool isQueryCharacter(char32_t c) {
    return isLetter(c) || isNumber(c) || isMark(c) || c == U'_' || c == U'-' || c == U'+';
}

} // namespace

// Negated so that a height that is not a number counts as too thin as well.
bool isThinnerThanText(const ScreenRect &rect) { return !(rect.height >= kMinimumTextHeight); }

bool isTopOnly(const ScreenRect &rect) {
    return isFinite(rect) && rect.width >= 0 && rect.height == 0;
}

ScreenRect lineBelowTop(const ScreenRect &topOnly, const std::optional<ScreenRect> &lineBox) {
    auto height = kAssumedLineHeight;
    // With a top at 100, a line box from 98 to 118 qualifies and gives a height of 18, measured
    // from the top and not from the box's start.
    if (lineBox && isFinite(*lineBox) && lineBox->minY() <= topOnly.y + kSamePixel &&
        lineBox->maxY() >= topOnly.y + kMinimumTextHeight) {
        height = lineBox->maxY() - topOnly.y;
    }
    return {topOnly.x, topOnly.y, topOnly.width, height};
}

std::optional<std::int64_t> triggerDistanceFromCaret(std::u16string_view textBeforeCaret,
                                                     std::u16string_view triggerText) {
    if (triggerText.empty()) {
        return std::nullopt;
    }
    // The trigger character, one or two units.
    const auto triggerCharacter = triggerText.substr(
        0, triggerText.size() > 1 && (triggerText[0] & 0xFC00) == 0xD800 ? 2 : 1);
    // The last occurrence counts, so an earlier use of the same character in the text does not
    // matter.
    const auto found = textBeforeCaret.rfind(triggerCharacter);
    if (found == std::u16string_view::npos) {
        return std::nullopt;
    }
    const auto tail = textBeforeCaret.substr(found);
    const auto distance = static_cast<std::int64_t>(tail.size());
    // The field lags behind the keys: for ":smi" and a field ending in ":sm" the distance is 3.
    if (triggerText.starts_with(tail)) {
        return distance;
    }
    if (!tail.starts_with(triggerText)) {
        return std::nullopt;
    }
    // The field is ahead of the trigger text: for ":smi" and a field ending in ":smile", "le" is
    // late and the distance is 6. The limit counts UTF-16 units, while the characters are checked
    // as whole code points.
    const auto late = tail.substr(triggerText.size());
    if (static_cast<std::int64_t>(late.size()) > kMaximumLateLetters) {
        return std::nullopt;
    }
    for (const auto c : codePoints(fromUtf16(late))) {
        if (!isQueryCharacter(c)) {
            return std::nullopt;
        }
    }
    return distance;
}

std::optional<ScreenRect> onItsOwnLine(const ScreenRect &box, const ScreenRect &firstLineBox,
                                       std::int64_t lineNumber,
                                       const std::optional<ScreenRect> &elementFrame) {
    if (lineNumber < 1 || !isFinite(box) || !isFinite(firstLineBox) || isThinnerThanText(box) ||
        std::fabs(box.y - firstLineBox.y) >= kSameLine ||
        std::fabs(box.height - firstLineBox.height) >= kSameLine) {
        return std::nullopt;
    }
    auto moved = box;
    moved.y += static_cast<double>(lineNumber) * box.height;
    if (elementFrame && isFinite(*elementFrame) && moved.maxY() > elementFrame->maxY()) {
        // Never above the reported place, even when the element is lower than one line.
        moved.y = std::max(box.y, elementFrame->maxY() - box.height);
    }
    return moved;
}

bool reachesWindowBottom(const ScreenRect &frame, const ScreenRect &window) {
    return std::fabs(frame.maxY() - window.maxY()) < kSamePixel;
}

std::optional<ScreenPoint> embeddingOffset(const ScreenRect &topLevel, const ScreenRect &window) {
    if (!isFinite(topLevel) || !isFinite(window) ||
        std::fabs(topLevel.x - window.x) >= kSamePixel ||
        std::fabs(topLevel.width - window.width) >= kSamePixel ||
        topLevel.y > window.y + kSamePixel) {
        return std::nullopt;
    }
    // A window ending at 800 and a top level ending at 772 give a bar of 28, and so a shift of 28
    // downwards.
    const auto bar = window.maxY() - topLevel.maxY();
    if (bar < kSamePixel || bar > kMaximumBarHeight) {
        return std::nullopt;
    }
    return ScreenPoint{0, bar};
}

} // namespace tavlo::reported_text_geometry
