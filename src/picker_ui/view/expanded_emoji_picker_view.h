#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "catalog/emoji.h"
#include "catalog/emoji_category.h"
#include "foundation/main_queue.h"
#include "foundation/signal.h"
#include "input/navigation_key.h"
#include "picker/emoji_picker_state.h"
#include "picker_ui/expanded_emoji_interaction_state.h"
#include "picker_ui/spring_curve.h"
#include "picker_ui/view/expanded_emoji_grid_view.h"

namespace tavlo {

class EmojiGlyphCache;
class EmojiPickerController;
class EmojiSearchField;
class ExpandedEmojiCategoryBar;
class MotionPreference;
class PickerAnimationRunner;
class WheelScrollPhaseTracker;

// The expanded category browser: the grid of every section (favorites and the eight categories)
// scrolling under a floating category bar, or a message when nothing matches. It draws the picker
// state's sections, focus and highlighted category, follows the state's focus scroll requests,
// jumps to a category with a spring whose length grows with the distance, and tells the state
// where the category headers are so the bar highlights the category in view. A new browser is
// built for every expansion, so each one starts with pointer focus off. Main thread.
class ExpandedEmojiPickerView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        EmojiGlyphCache &glyphs;
        MotionPreference &motion;
        MainQueue &mainQueue;
        // The text a cell shows for an emoji in the user's skin tone; nothing for an emoji that
        // cannot be drawn.
        ExpandedEmojiGridView::DisplayText displayText;
    };

    static constexpr int kWidth = 308;
    static constexpr int kCornerRadius = 18;
    static constexpr int kCategoryBarInset = 12;

    ExpandedEmojiPickerView(EmojiPickerState &state, EmojiPickerController &controller,
                            Services services, QWidget *parent = nullptr);
    // A browser of its own state outside the picker (an emoji chooser): without a controller,
    // selection goes only to `setOnSelect` and a secondary click opens nothing.
    ExpandedEmojiPickerView(EmojiPickerState &state, Services services, QWidget *parent = nullptr);
    ~ExpandedEmojiPickerView() override;

    // Without one, a click inserts through the controller.
    void setOnSelect(std::function<void(const Emoji &)> onSelect) {
        onSelect_ = std::move(onSelect);
    }
    // Without one, a secondary click opens the action menu for the cell.
    void setOnSecondaryClick(ExpandedEmojiGridView::CellHandler handler);
    void setOnCategoryOffsetChange(std::function<void(EmojiCategory, double)> handler) {
        onCategoryOffsetChange_ = std::move(handler);
    }
    void setEmptySearchDescription(const QString &text);
    // Present: a search field stands above the grid, its every edit goes here, and each showing
    // starts with an empty query. Absent (the picker's own browser): no field, the query is typed
    // in the other application.
    void setOnSearchQueryChange(std::function<void(const std::string &)> handler);
    // Escape in the empty search field.
    void setOnSearchDismiss(std::function<void()> handler) { onSearchDismiss_ = std::move(handler); }
    [[nodiscard]] EmojiSearchField *searchField() const { return searchField_; }
    // Its own rounded material fill; the picker's panel draws one for it.
    void setDrawsBackground(bool draws);

    // Arrow keys move the focus, Return and keypad Enter select the focused emoji (handled even
    // without one), Escape is left to the caller.
    bool handleNavigationKey(NavigationKey key);
    void jumpToCategory(EmojiCategory category);

    [[nodiscard]] ExpandedEmojiGridView *grid() const { return grid_; }
    [[nodiscard]] ExpandedEmojiCategoryBar *categoryBar() const { return categoryBar_; }
    [[nodiscard]] const ExpandedEmojiInteractionState &interaction() const { return interaction_; }
    [[nodiscard]] ScrollPhase scrollPhase() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    ExpandedEmojiPickerView(EmojiPickerState &state, EmojiPickerController *controller,
                            Services services, QWidget *parent);
    void select(const Emoji &emoji);
    void followFocusScrollRequest(const std::optional<EmojiPickerState::Cell> &request);
    void scrollToCell(const EmojiPickerState::Cell &cell, double anchor,
                      const PickerAnimation &animation);
    void scrollTo(double offset, const PickerAnimation &animation);
    void scrollOffsetDidChange();
    void filterTextDidChange();
    void layoutChildren();
    [[nodiscard]] bool reducesMotion() const;

    EmojiPickerState &state_;
    EmojiPickerController *controller_;
    Services services_;
    ExpandedEmojiInteractionState interaction_;
    std::function<void(const Emoji &)> onSelect_;
    std::function<void(EmojiCategory, double)> onCategoryOffsetChange_;
    std::function<void(const std::string &)> onSearchQueryChange_;
    std::function<void()> onSearchDismiss_;
    bool drawsBackground_ = false;
    EmojiSearchField *searchField_ = nullptr;
    ExpandedEmojiGridView *grid_ = nullptr;
    ExpandedEmojiCategoryBar *categoryBar_ = nullptr;
    PickerAnimationRunner *scrollRunner_ = nullptr;
    std::unique_ptr<WheelScrollPhaseTracker> phaseTracker_;
    ScheduledTask jumpSettleTask_;
    Connection scrollRequestConnection_;
    Connection filterConnection_;
    Connection sectionsConnection_;
};

} // namespace tavlo
