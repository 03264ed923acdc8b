#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/emoji.h"
#include "catalog/emoji_category.h"
#include "catalog/expanded_emoji_section.h"
#include "catalog/search_result.h"
#include "foundation/main_queue.h"
#include "foundation/property.h"
#include "picker/emoji_menu.h"
#include "picker/emoji_picker_cell.h"
#include "ports/picker_placement_side.h"

namespace tavlo {

// The observable model behind one picker panel: the strip's ranked suggestions or the browser's
// sections, the keyboard focus and the scroll request, the category highlight, the open action
// menu, the modifiers the window saw, and the name reveal by Option or hover. It runs no search:
// the controller fills it, views draw from it and drive focus, hover and modifiers through it.
//
// Tracked properties notify only on a real change, except the two lists, which notify on every
// assignment. The reveal delays are cancellable tasks on the injected main queue; their handles are
// members, so a state that goes away cancels them. Main thread.
class EmojiPickerState {
public:
    using Cell = EmojiPickerCell;

    struct GridPosition {
        std::size_t row = 0;
        std::size_t column = 0;
        friend bool operator==(const GridPosition &, const GridPosition &) = default;
    };

    struct RevealDelays {
        std::chrono::milliseconds option{150};     // Option held before the name shows
        std::chrono::milliseconds hover{700};      // pointer at rest before the name shows
        std::chrono::milliseconds hoverGrace{100}; // a hover reveal outlives the pointer leaving
    };

    explicit EmojiPickerState(MainQueue &mainQueue);
    EmojiPickerState(MainQueue &mainQueue, RevealDelays delays);
    EmojiPickerState(const EmojiPickerState &) = delete;
    EmojiPickerState &operator=(const EmojiPickerState &) = delete;

    // --- Tracked properties ---
    [[nodiscard]] const ListProperty<std::vector<SearchResult>> &suggestions() const {
        return suggestions_;
    }
    [[nodiscard]] const ListProperty<std::vector<ExpandedEmojiSection>> &expandedSections() const {
        return expandedSections_;
    }
    [[nodiscard]] const Property<std::string> &filterText() const { return filterText_; }
    [[nodiscard]] const Property<int> &gridColumns() const { return gridColumns_; }
    [[nodiscard]] const Property<bool> &isExpanded() const { return isExpanded_; }
    [[nodiscard]] const Property<bool> &isOptionPressed() const { return isOptionPressed_; }
    [[nodiscard]] const Property<bool> &isNameRevealedByOption() const {
        return isNameRevealedByOption_;
    }
    [[nodiscard]] const Property<bool> &isShiftPressed() const { return isShiftPressed_; }
    [[nodiscard]] const Property<PickerPlacementSide> &placementSide() const {
        return placementSide_;
    }
    [[nodiscard]] const Property<std::optional<EmojiCategory>> &highlightedCategory() const {
        return highlightedCategory_;
    }
    [[nodiscard]] const Property<std::optional<Cell>> &focusedCell() const { return focusedCell_; }
    [[nodiscard]] const Property<std::optional<Cell>> &focusScrollRequest() const {
        return focusScrollRequest_;
    }
    [[nodiscard]] const Property<bool> &isNameRevealedByHover() const {
        return isNameRevealedByHover_;
    }
    [[nodiscard]] const Property<std::optional<EmojiMenu>> &emojiMenu() const { return emojiMenu_; }
    [[nodiscard]] const Property<int> &preferredGridColumn() const { return preferredGridColumn_; }

    void setSuggestionsList(std::vector<SearchResult> results) {
        suggestions_.set(std::move(results));
    }
    void setExpandedSectionsList(std::vector<ExpandedEmojiSection> sections) {
        expandedSections_.set(std::move(sections));
    }
    void setFilterText(std::string text) { filterText_.set(std::move(text)); }
    void setGridColumns(int columns) { gridColumns_.set(columns); }
    void setExpanded(bool expanded) { isExpanded_.set(expanded); }
    void setOptionPressed(bool pressed);
    void setNameRevealedByOption(bool revealed);
    void setShiftPressed(bool pressed) { isShiftPressed_.set(pressed); }
    void setPlacementSide(PickerPlacementSide side) { placementSide_.set(side); }
    void setHighlightedCategory(std::optional<EmojiCategory> category) {
        highlightedCategory_.set(category);
    }
    void setFocusedCell(std::optional<Cell> cell) { focusedCell_.set(std::move(cell)); }
    void setFocusScrollRequest(std::optional<Cell> cell) {
        focusScrollRequest_.set(std::move(cell));
    }
    void setNameRevealedByHover(bool revealed);
    void setEmojiMenu(std::optional<EmojiMenu> menu);
    void setPreferredGridColumn(int column) { preferredGridColumn_.set(column); }

    // --- Untracked ---
    [[nodiscard]] const RevealDelays &revealDelays() const { return delays_; }
    [[nodiscard]] const std::optional<Cell> &cellUnderPointer() const { return cellUnderPointer_; }
    [[nodiscard]] const std::optional<Cell> &hoveredCell() const { return hoveredCell_; }
    // Installed by the picker window, which lays itself out again when they fire.
    void setOnNameRevealChange(std::function<void()> callback) {
        onNameRevealChange_ = std::move(callback);
    }
    void setOnEmojiMenuChange(std::function<void()> callback) {
        onEmojiMenuChange_ = std::move(callback);
    }

    // --- Derived, computed on every read ---
    // The browser's results section after section while expanded, else the suggestions.
    [[nodiscard]] std::vector<SearchResult> displayedResults() const;
    [[nodiscard]] std::size_t displayedResultCount() const;
    // The first displayed result for an emoji id, without copying the whole list.
    [[nodiscard]] const SearchResult *firstDisplayedResult(std::string_view emojiID) const;
    // Same order and length as `displayedResults()`.
    [[nodiscard]] std::vector<Cell> visibleCells() const;
    [[nodiscard]] std::optional<Emoji> focusedEmoji() const;
    [[nodiscard]] bool isShowingEmojiMenu() const { return emojiMenu_.value().has_value(); }
    // Option or hover asks for the name, and no action menu covers it.
    [[nodiscard]] bool isNameRevealed() const;
    // Each section's cells cut into rows of `gridColumns`; a row never spans two sections.
    [[nodiscard]] std::vector<std::vector<Cell>> gridRows() const;
    [[nodiscard]] std::optional<GridPosition> focusedGridPosition() const;

    // --- Filling and modes ---
    void setSuggestions(std::vector<SearchResult> results, std::string filterText);
    void setExpandedSections(std::vector<ExpandedEmojiSection> sections, bool resetFocus);
    // Does nothing with one column or fewer: a one-column browser is no browser.
    void expand(std::vector<ExpandedEmojiSection> sections, int gridColumns);
    void collapse();
    // Prepares for the next showing; keeps the sections, the placement side and the callbacks.
    void reset();
    // Where the focus goes when this cell's emoji disappears: the next cell of another emoji, else
    // the previous one; absent for a cell that is not visible or has no such neighbour.
    [[nodiscard]] std::optional<Cell> neighborCell(const Cell &cell) const;

    // --- Focus and navigation ---
    // Focuses the emoji's cell: in the given browser section, or the first in display order without
    // one; in the strip only without a section. Answers whether it was found.
    bool focus(std::string_view emojiID, const std::optional<ExpandedEmojiSection::ID> &sectionID);
    // Along the display order, clamped at both ends.
    void moveFocus(int by);
    // Between grid rows, aiming for the preferred column; nothing in the strip or past either end.
    void moveFocusVertically(int rows);
    void jumpToCategory(EmojiCategory category);
    // `sectionTops` maps a laid-out category section to the y of its top edge in the scroll view
    // (0 at the visible top, negative above it).
    void updateHighlightedCategory(const std::map<EmojiCategory, double> &sectionTops);

    // --- Pointer and menu ---
    void setCellUnderPointer(std::string_view emojiID,
                             const std::optional<ExpandedEmojiSection::ID> &sectionID,
                             bool isInside);
    void pointerEntered(std::string_view emojiID,
                        const std::optional<ExpandedEmojiSection::ID> &sectionID);
    void pointerExited(std::string_view emojiID,
                       const std::optional<ExpandedEmojiSection::ID> &sectionID);
    void endHoverReveal();
    void showEmojiMenu(EmojiMenu menu);

private:
    void refocus(const std::optional<std::string> &remembered);
    void optionPressedDidChange(bool oldValue);
    void nameRevealedByOptionDidChange(bool oldValue);
    void nameRevealedByHoverDidChange(bool oldValue);
    void emojiMenuDidChange(const std::optional<EmojiMenu> &oldValue);
    void revalidateFocus();
    void notifyNameRevealChange() const;
    [[nodiscard]] int columnOfFocus() const;

    MainQueue &mainQueue_;
    RevealDelays delays_;

    ListProperty<std::vector<SearchResult>> suggestions_;
    ListProperty<std::vector<ExpandedEmojiSection>> expandedSections_;
    Property<std::string> filterText_;
    Property<int> gridColumns_{1};
    Property<bool> isExpanded_{false};
    Property<bool> isOptionPressed_{false};
    Property<bool> isNameRevealedByOption_{false};
    Property<bool> isShiftPressed_{false};
    Property<PickerPlacementSide> placementSide_{PickerPlacementSide::below};
    Property<std::optional<EmojiCategory>> highlightedCategory_;
    Property<std::optional<Cell>> focusedCell_;
    Property<std::optional<Cell>> focusScrollRequest_;
    Property<bool> isNameRevealedByHover_{false};
    Property<std::optional<EmojiMenu>> emojiMenu_;
    Property<int> preferredGridColumn_{0};

    std::function<void()> onNameRevealChange_;
    std::function<void()> onEmojiMenuChange_;
    std::optional<Cell> cellUnderPointer_;
    std::optional<Cell> hoveredCell_;
    // Dropping a handle cancels its task, so neither can outlive the state.
    ScheduledTask hoverRevealTask_;
    ScheduledTask optionRevealTask_;
};

} // namespace tavlo
