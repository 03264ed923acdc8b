/*
 * Holds the sizes of the favorites editor and the arithmetic of dragging a favorite sideways.
 * dragStep() gives the distance between neighbouring cells, update() turns the pointer's travel
 * into a target index with it, and favoriteCellOffset() shifts the cells to match. The last two
 * must be given the same step, or the gap would not fit the target.
 */
#include "ui_kit/favorite_emoji_drag_state.h"

#include <algorithm>
#include <cmath>

namespace tavlo {

FavoriteEmojiMetrics FavoriteEmojiMetrics::of(FavoriteEmojiPresentation presentation) {
    if (presentation == FavoriteEmojiPresentation::onboarding) {
        return {52, 6, 32, 18, 19, 18, 8, 5};
    }
    return {44, 4, 27, 16, 17, 16, 7, 4};
}

double FavoriteEmojiMetrics::rowHeight(FavoriteEmojiPresentation presentation) {
    // Both heights leave 6 points beyond the cell: 58 for a cell of 52, 50 for one of 44.
    return presentation == FavoriteEmojiPresentation::onboarding ? 58 : 50;
}

double FavoriteEmojiMetrics::dragStep(FavoriteEmojiPresentation presentation) {
    // Settings gives 44 + 4 = 48, onboarding 52 + 6 = 58.
    const auto metrics = of(presentation);
    return metrics.cellSize + metrics.cellSpacing;
}

double FavoriteEmojiMetrics::maximumTooltipOffset(FavoriteEmojiPresentation presentation) {
    return presentation == FavoriteEmojiPresentation::onboarding ? -40 : -36;
}

AnalyticsSource FavoriteEmojiMetrics::analyticsSource(FavoriteEmojiPresentation presentation) {
    return presentation == FavoriteEmojiPresentation::onboarding ? AnalyticsSource::onboarding
                                                                  : AnalyticsSource::settings;
}

void FavoriteEmojiDragState::update(double newTranslation, long count, double step) {
    translation = newTranslation;
    // Guards both the division by step and the clamp, whose upper bound would be -1 for an empty
    // list.
    if (count > 0 && step > 0) {
        // std::round rounds halves away from zero.
        const auto places = static_cast<long>(std::round(translation / step));
        // With origin 2, step 48 and translation 130, 130 / 48 is about 2.7, so 3 places and index
        // 5; a list of 5 clamps that to 4.
        targetIndex = std::clamp(originIndex + places, 0L, count - 1);
    } else {
        targetIndex = originIndex;
    }
}

double favoriteCellOffset(const std::optional<FavoriteEmojiDragState> &drag, long index,
                          double step) {
    if (!drag) {
        return 0;
    }
    if (index == drag->originIndex) {
        return drag->translation;
    }
    // Dragging left from 3 to 1 moves cells 1 and 2 right by one step, filling the place the
    // dragged one left.
    if (drag->targetIndex < drag->originIndex && index >= drag->targetIndex &&
        index < drag->originIndex) {
        return step;
    }
    // The mirror case: from 1 to 3, cells 2 and 3 move left.
    if (drag->originIndex < drag->targetIndex && index > drag->originIndex &&
        index <= drag->targetIndex) {
        return -step;
    }
    return 0;
}

} // namespace tavlo
