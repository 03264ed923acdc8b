/*
 * Pure layout, keyboard and rebuild rules for a group of cards; the functions keep no state and
 * work only from their arguments and constants.
 */
#include "ui_kit/card_picker_metrics.h"

#include <algorithm>

namespace tavlo::RadioGroupRules {

double intrinsicHeight(const std::optional<CardPickerMetrics> &metrics, bool hasLabel) {
    if (!metrics) {
        return 0;
    }
    // A caption replaces one of the two paddings: its spacing and height are added and one
    // kCardPadding is taken off.
    return metrics->buttonHeight + 2 * kCardPadding +
           (hasLabel ? kCaptionSpacing + kCaptionHeight - kCardPadding : 0);
}

double stackSpacing(const CardPickerMetrics &metrics) {
    // Neighbouring cards each bring their own padding, so only the rest of the spacing is left to
    // add.
    return std::max(0.0, metrics.spacing - 2 * kCardPadding);
}

std::optional<std::size_t> moveTarget(std::size_t count, std::size_t from, int step,
                                      const std::function<bool(std::size_t)> &isEnabled) {
    if (count == 0) {
        return std::nullopt;
    }
    const auto last = static_cast<long>(count - 1);
    // Signed arithmetic lets a step back from 0 reach -1, which clamps to 0 and counts as no move;
    // there is no wrap-around.
    const auto target = std::clamp(static_cast<long>(from) + step, 0L, last);
    if (target == static_cast<long>(from)) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(target);
    // A disabled target ends the move rather than being skipped. An empty isEnabled means every
    // card is enabled.
    if (isEnabled && !isEnabled(index)) {
        return std::nullopt;
    }
    return index;
}

bool needsRebuild(const std::vector<std::string> &currentIDs,
                  const std::vector<std::string> &newIDs,
                  const std::optional<CardPickerMetrics> &currentMetrics,
                  const CardPickerMetrics &newMetrics, bool currentHasLabel, bool newHasLabel) {
    // The order of the IDs counts, so reordering rebuilds too.
    return currentIDs != newIDs || !currentMetrics || *currentMetrics != newMetrics ||
           currentHasLabel != newHasLabel;
}

std::string accessibilityLabel(const std::string &label, const std::optional<std::string> &badge) {
    if (!badge) {
        return label;
    }
    return label + ", " + *badge;
}

} // namespace tavlo::RadioGroupRules
