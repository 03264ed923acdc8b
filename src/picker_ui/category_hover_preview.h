#pragma once

#include <chrono>
#include <functional>

#include "catalog/emoji_category.h"
#include "foundation/main_queue.h"
#include "picker_ui/category_hover_preview_state.h"

namespace tavlo {

// Runs the category bar's hover preview over time: the preview starts 0.125 s after the pointer
// settles on a button, its icon advances every 0.22 s, and it clears 0.075 s after the pointer
// left every button (re-entering in time keeps it). A click suppresses the clicked category. The
// delays are tasks on the main queue, cancelled when their key changes or the preview goes away;
// `onChange` hears of every change of the value. Main thread.
class CategoryHoverPreview {
public:
    static constexpr auto kSettleDelay = std::chrono::milliseconds{125};
    static constexpr auto kClearDelay = std::chrono::milliseconds{75};
    static constexpr auto kIconInterval = std::chrono::milliseconds{220};

    CategoryHoverPreview(MainQueue &mainQueue, std::function<void()> onChange);
    CategoryHoverPreview(const CategoryHoverPreview &) = delete;
    CategoryHoverPreview &operator=(const CategoryHoverPreview &) = delete;

    [[nodiscard]] const CategoryHoverPreviewState &value() const { return value_; }
    void setReduceMotion(bool reduceMotion);

    void hoverChanged(bool isInside, EmojiCategory category, bool isAvailable);
    // The user clicked a category button (before the browser jumps).
    void clicked(EmojiCategory category);

private:
    void update(CategoryHoverPreviewState next);
    void restartSettleTask();
    void restartCycleTask();
    void scheduleNextIcon();

    MainQueue &mainQueue_;
    std::function<void()> onChange_;
    bool reduceMotion_ = false;
    CategoryHoverPreviewState value_;
    ScheduledTask settleTask_;
    ScheduledTask cycleTask_;
};

} // namespace tavlo
