#include "picker_ui/category_hover_preview.h"

#include <utility>

namespace tavlo {

CategoryHoverPreview::CategoryHoverPreview(MainQueue &mainQueue, std::function<void()> onChange)
    : mainQueue_(mainQueue), onChange_(std::move(onChange)) {}

void CategoryHoverPreview::setReduceMotion(bool reduceMotion) {
    if (reduceMotion_ == reduceMotion) {
        return;
    }
    reduceMotion_ = reduceMotion;
    restartCycleTask();
}

void CategoryHoverPreview::hoverChanged(bool isInside, EmojiCategory category, bool isAvailable) {
    auto next = value_;
    if (isInside) {
        next.hover(category, isAvailable, reduceMotion_);
    } else if (next.hoveredCategory == category) {
        next.hoveredCategory.reset();
    }
    update(next);
}

void CategoryHoverPreview::clicked(EmojiCategory category) {
    auto next = value_;
    next.suppressedCategory = category;
    update(next);
}

void CategoryHoverPreview::update(CategoryHoverPreviewState next) {
    if (next == value_) {
        return;
    }
    const auto previous = std::exchange(value_, next);
    if (previous.hoveredCategory != value_.hoveredCategory) {
        restartSettleTask();
    }
    if (previous.effectiveActiveCategory() != value_.effectiveActiveCategory()) {
        restartCycleTask();
    }
    if (onChange_) {
        onChange_();
    }
}

void CategoryHoverPreview::restartSettleTask() {
    settleTask_.cancel();
    if (!value_.hoveredCategory) {
        settleTask_ = mainQueue_.postAfter(kClearDelay, [this] {
            if (!value_.hoveredCategory) {
                update({});
            }
        });
    } else if (!value_.activeCategory) {
        settleTask_ = mainQueue_.postAfter(kSettleDelay, [this] {
            auto next = value_;
            next.settle(reduceMotion_);
            update(next);
        });
    }
}

void CategoryHoverPreview::restartCycleTask() {
    cycleTask_.cancel();
    if (reduceMotion_ || !value_.effectiveActiveCategory()) {
        return;
    }
    scheduleNextIcon();
}

void CategoryHoverPreview::scheduleNextIcon() {
    cycleTask_ = mainQueue_.postAfter(kIconInterval, [this] {
        auto next = value_;
        next.advanceIcon(reduceMotion_);
        // Reschedule before telling anyone: the change may restart the task itself.
        scheduleNextIcon();
        update(next);
    });
}

} // namespace tavlo
