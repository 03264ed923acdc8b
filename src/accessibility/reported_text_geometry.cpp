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

bool isThinnerThanText(const ScreenRect &rect) { return !(rect.height >= kMinimumTextHeight); }

bool isTopOnly(const ScreenRect &rect) {
    return isFinite(rect) && rect.width >= 0 && rect.height == 0;
}

ScreenRect lineBelowTop(const ScreenRect &topOnly, const std::optional<ScreenRect> &lineBox) {
    auto height = kAssumedLineHeight;
    if (lineBox && isFinite(*lineBox) && lineBox->minY() <= topOnly.y + kSamePixel &&
        lineBox->maxY() >= topOnly.y + kMinimumTextHeight) {
        height = lineBox->maxY() - topOnly.y;
    }
    return {topOnly.x, topOnly.y, topOnly.width, height};
}

std::optional<std::int64_t> triggerDistanceBehindLetters(std::u16string_view textBeforeCaret,
                                                         std::u16string_view triggerText) {
    if (triggerText.empty()) {
        return std::nullopt;
    }
    const auto found = textBeforeCaret.rfind(triggerText);
    if (found == std::u16string_view::npos) {
        return std::nullopt;
    }
    const auto late = textBeforeCaret.substr(found + triggerText.size());
    if (late.empty() || static_cast<std::int64_t>(late.size()) > kMaximumLateLetters) {
        return std::nullopt;
    }
    for (const auto c : codePoints(fromUtf16(late))) {
        if (!isQueryCharacter(c)) {
            return std::nullopt;
        }
    }
    return static_cast<std::int64_t>(textBeforeCaret.size() - found);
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
        moved.y = std::max(box.y, elementFrame->maxY() - box.height);
    }
    return moved;
}

std::optional<ScreenPoint> embeddingOffset(std::span<const ScreenRect> framesUpward) {
    for (std::size_t i = 0; i + 1 < framesUpward.size(); ++i) {
        const auto &child = framesUpward[i];
        const auto &container = framesUpward[i + 1];
        if (!isFinite(child) || !isFinite(container) || child.width <= 0 || child.height <= 0) {
            continue;
        }
        const bool sameSize = std::fabs(child.width - container.width) < kSamePixel &&
                              std::fabs(child.height - container.height) < kSamePixel;
        const double dx = container.x - child.x;
        const double dy = container.y - child.y;
        if (sameSize && (std::fabs(dx) >= kSamePixel || std::fabs(dy) >= kSamePixel)) {
            return ScreenPoint{dx, dy};
        }
    }
    return std::nullopt;
}

} // namespace tavlo::reported_text_geometry
