/*
 * Turns keyboard, pointer and modifier events into changes of a few shared properties. Navigation
 * works on a cell list rebuilt from whichever source the expanded flag selects, so the flag and
 * the lists must be set before the focus is recomputed. Some setters hand the old value to a hook,
 * and the hooks start or cancel reveal timers and call the window callbacks. Focus, scroll request
 * and preferred column work together: the first names the cell, the second asks for a scroll to
 * it, the third is where vertical moves aim.
 */
#include "picker/emoji_picker_state.h"

#include <algorithm>
#include <utility>

namespace tavlo {

namespace {

// Highlight rule: a section whose top is at most this far below the visible top counts as reached.
constexpr double kHighlightReachedTop = 12.0;

} // namespace

EmojiPickerState::EmojiPickerState(MainQueue &mainQueue)
    : EmojiPickerState(mainQueue, RevealDelays{}) {}

EmojiPickerState::EmojiPickerState(MainQueue &mainQueue, RevealDelays delays)
    : mainQueue_(mainQueue), delays_(delays) {}

// ---------------------------------------------------------------------------------------------
// Hooked properties

void EmojiPickerState::setOptionPressed(bool pressed) {
    // The old value is read before the assignment because the hook detects a change by comparing
    // it with the new one. Setting the same value again reaches the hook but has no effect there.
    const auto oldValue = isOptionPressed_.value();
    isOptionPressed_.set(pressed);
    optionPressedDidChange(oldValue);
}

void EmojiPickerState::setNameRevealedByOption(bool revealed) {
    const auto oldValue = isNameRevealedByOption_.value();
    isNameRevealedByOption_.set(revealed);
    nameRevealedByOptionDidChange(oldValue);
}

void EmojiPickerState::setNameRevealedByHover(bool revealed) {
    const auto oldValue = isNameRevealedByHover_.value();
    isNameRevealedByHover_.set(revealed);
    nameRevealedByHoverDidChange(oldValue);
}

void EmojiPickerState::setEmojiMenu(std::optional<EmojiMenu> menu) {
    // Copied, not bound by reference: the next line replaces the stored menu, and the hook still
    // needs to know whether one was open.
    auto oldValue = emojiMenu_.value();
    emojiMenu_.set(std::move(menu));
    emojiMenuDidChange(oldValue);
}

// ---------------------------------------------------------------------------------------------
// Derived values

std::vector<SearchResult> EmojiPickerState::displayedResults() const {
    if (!isExpanded_.value()) {
        return suggestions_.value();
    }
    std::vector<SearchResult> results;
    results.reserve(displayedResultCount());
    for (const auto &section : expandedSections_.value()) {
        results.insert(results.end(), section.results.begin(), section.results.end());
    }
    return results;
}

std::size_t EmojiPickerState::displayedResultCount() const {
    if (!isExpanded_.value()) {
        return suggestions_.value().size();
    }
    std::size_t count = 0;
    for (const auto &section : expandedSections_.value()) {
        count += section.results.size();
    }
    return count;
}

// The pointer refers into the stored list, so it holds only until that list is next assigned.
// While expanded, sections are searched in display order, so an emoji present in two of them
// resolves to the earlier one.
const SearchResult *EmojiPickerState::firstDisplayedResult(std::string_view emojiID) const {
    const auto matches = [emojiID](const SearchResult &result) {
        return result.emoji.id == emojiID;
    };
    if (!isExpanded_.value()) {
        const auto &strip = suggestions_.value();
        const auto found = std::find_if(strip.begin(), strip.end(), matches);
        return found == strip.end() ? nullptr : &*found;
    }
    for (const auto &section : expandedSections_.value()) {
        const auto found = std::find_if(section.results.begin(), section.results.end(), matches);
        if (found != section.results.end()) {
            return &*found;
        }
    }
    return nullptr;
}

std::vector<EmojiPickerState::Cell> EmojiPickerState::visibleCells() const {
    std::vector<Cell> cells;
    cells.reserve(displayedResultCount());
    if (!isExpanded_.value()) {
        for (const auto &result : suggestions_.value()) {
            // Strip cells carry no section and browser cells do, which is why the focus has to be
            // translated when the mode changes.
            cells.push_back(Cell{std::nullopt, result.emoji.id});
        }
        return cells;
    }
    for (const auto &section : expandedSections_.value()) {
        for (const auto &result : section.results) {
            cells.push_back(Cell{section.id, result.emoji.id});
        }
    }
    return cells;
}

std::optional<Emoji> EmojiPickerState::focusedEmoji() const {
    const auto &focused = focusedCell_.value();
    if (!focused) {
        return std::nullopt;
    }
    const auto matches = [&](const SearchResult &result) {
        return result.emoji.id == focused->emojiID;
    };
    if (!isExpanded_.value()) {
        // The strip does not consult the cell's section.
        const auto &strip = suggestions_.value();
        const auto found = std::find_if(strip.begin(), strip.end(), matches);
        return found == strip.end() ? std::nullopt : std::optional<Emoji>(found->emoji);
    }
    // In the browser a cell is identified by section and emoji together; a cell left over from the
    // strip has no section and yields nothing.
    if (!focused->sectionID) {
        return std::nullopt;
    }
    const auto &sections = expandedSections_.value();
    const auto section =
        std::find_if(sections.begin(), sections.end(),
                     [&](const ExpandedEmojiSection &s) { return s.id == *focused->sectionID; });
    if (section == sections.end()) {
        return std::nullopt;
    }
    const auto found = std::find_if(section->results.begin(), section->results.end(), matches);
    return found == section->results.end() ? std::nullopt : std::optional<Emoji>(found->emoji);
}

bool EmojiPickerState::isNameRevealed() const {
    // The reveal flags can stay set while a menu is open, so a name held by Option comes back when
    // the menu closes.
    return (isNameRevealedByOption_.value() || isNameRevealedByHover_.value()) &&
           !isShowingEmojiMenu();
}

std::vector<std::vector<EmojiPickerState::Cell>> EmojiPickerState::gridRows() const {
    // At least one column, since a step of 0 would keep the inner loop from ending.
    const auto columns = static_cast<std::size_t>(std::max(gridColumns_.value(), 1));
    std::vector<std::vector<Cell>> rows;
    for (const auto &section : expandedSections_.value()) {
        // With 3 columns, 7 results give rows of 3, 3 and 1. An empty section adds no row, so a
        // returned row has at least one cell, which moveFocusVertically relies on when it computes
        // size() - 1.
        for (std::size_t start = 0; start < section.results.size(); start += columns) {
            const auto end = std::min(start + columns, section.results.size());
            std::vector<Cell> row;
            row.reserve(end - start);
            for (auto index = start; index < end; ++index) {
                row.push_back(Cell{section.id, section.results[index].emoji.id});
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::optional<EmojiPickerState::GridPosition> EmojiPickerState::focusedGridPosition() const {
    const auto &focused = focusedCell_.value();
    if (!focused) {
        return std::nullopt;
    }
    const auto rows = gridRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto found = std::find(rows[row].begin(), rows[row].end(), *focused);
        if (found != rows[row].end()) {
            return GridPosition{row, static_cast<std::size_t>(found - rows[row].begin())};
        }
    }
    return std::nullopt;
}

int EmojiPickerState::columnOfFocus() const {
    const auto position = focusedGridPosition();
    return position ? static_cast<int>(position->column) : 0;
}

// ---------------------------------------------------------------------------------------------
// Filling and modes

void EmojiPickerState::setSuggestions(std::vector<SearchResult> results, std::string filterText) {
    const bool queryChanged = filterText != filterText_.value();
    suggestions_.set(std::move(results));
    filterText_.set(std::move(filterText));
    // A new query starts at its best result even when the old focused emoji is still listed.
    if (queryChanged && !isExpanded_.value()) {
        const auto cells = visibleCells();
        setFocusedCell(cells.empty() ? std::nullopt : std::optional<Cell>(cells.front()));
    }
    // Covers what the branch above skips: a refreshed list for the same query keeps a focus that
    // is still listed, and while expanded the focus is checked against the sections, not the new
    // suggestions. After the branch has run, the first cell is already focused and nothing
    // changes.
    revalidateFocus();
}

void EmojiPickerState::setExpandedSections(std::vector<ExpandedEmojiSection> sections,
                                           bool resetFocus) {
    expandedSections_.set(std::move(sections));
    // The highlight and the scroll request described the replaced sections, so both are dropped
    // before the focus is settled.
    setHighlightedCategory(std::nullopt);
    setFocusScrollRequest(std::nullopt);
    if (resetFocus) {
        const auto cells = visibleCells();
        setFocusedCell(cells.empty() ? std::nullopt : std::optional<Cell>(cells.front()));
        setPreferredGridColumn(0);
    } else {
        revalidateFocus();
    }
}

void EmojiPickerState::expand(std::vector<ExpandedEmojiSection> sections, int gridColumns) {
    if (gridColumns <= 1) {
        return;
    }
    std::optional<std::string> remembered;
    // The emoji id is enough to find the focus again; the section is left out because the strip
    // cell has none and the browser cell will.
    if (const auto &focused = focusedCell_.value()) {
        remembered = focused->emojiID;
    }
    expandedSections_.set(std::move(sections));
    setGridColumns(gridColumns);
    // refocus reads visibleCells, which follows this flag, so the sections and the flag must be
    // set before it runs.
    setExpanded(true);
    setHighlightedCategory(std::nullopt);
    setFocusScrollRequest(std::nullopt);

    refocus(remembered);
    setPreferredGridColumn(columnOfFocus());
    // The request was cleared above, so naming a cell here counts as a change and notifies even if
    // it is the cell requested before.
    setFocusScrollRequest(focusedCell_.value());
}

// After the visible cells changed: the emoji focused before keeps the focus when still shown, else the
// first cell takes it.
void EmojiPickerState::refocus(const std::optional<std::string> &remembered) {
    const auto cells = visibleCells();
    std::optional<Cell> target;
    if (remembered) {
        const auto found = std::find_if(cells.begin(), cells.end(), [&](const Cell &cell) {
            return cell.emojiID == *remembered;
        });
        if (found != cells.end()) {
            target = *found;
        }
    }
    if (!target && !cells.empty()) {
        target = cells.front();
    }
    setFocusedCell(target);
}

void EmojiPickerState::collapse() {
    std::optional<std::string> remembered;
    if (const auto &focused = focusedCell_.value()) {
        remembered = focused->emojiID;
    }
    setGridColumns(1);
    setExpanded(false);
    setHighlightedCategory(std::nullopt);
    setFocusScrollRequest(std::nullopt);

    refocus(remembered);
}

void EmojiPickerState::reset() {
    suggestions_.set({});
    setFilterText("");
    setFocusedCell(std::nullopt);
    setExpanded(false);
    setGridColumns(1);
    setHighlightedCategory(std::nullopt);
    setFocusScrollRequest(std::nullopt);
    setPreferredGridColumn(0);
    // Goes through the hooked setter, so dropping Option here also cancels a pending reveal and
    // hides a name that Option had revealed.
    setOptionPressed(false);
    setShiftPressed(false);
    setEmojiMenu(std::nullopt);
    cellUnderPointer_.reset();
    endHoverReveal();
}

void EmojiPickerState::revalidateFocus() {
    // Tries three targets in order: the exact cell, the same emoji in another section, then the
    // first cell. For example, when an emoji focused under favorites is no longer listed there,
    // the focus moves to its cell in a category section. An absent focus also ends up on the first
    // cell.
    const auto cells = visibleCells();
    if (cells.empty()) {
        setFocusedCell(std::nullopt);
        return;
    }
    const auto &focused = focusedCell_.value();
    if (focused) {
        if (std::find(cells.begin(), cells.end(), *focused) != cells.end()) {
            return;
        }
        const auto sameEmoji = std::find_if(cells.begin(), cells.end(), [&](const Cell &cell) {
            return cell.emojiID == focused->emojiID;
        });
        if (sameEmoji != cells.end()) {
            setFocusedCell(*sameEmoji);
            return;
        }
    }
    setFocusedCell(cells.front());
}

std::optional<EmojiPickerState::Cell> EmojiPickerState::neighborCell(const Cell &cell) const {
    const auto cells = visibleCells();
    const auto found = std::find(cells.begin(), cells.end(), cell);
    if (found == cells.end()) {
        return std::nullopt;
    }
    // The neighbour must be a different emoji, because one emoji can occupy cells in two sections.
    // For cells x and y in favorites followed by x in a category, the neighbour of the last x is
    // y: nothing follows it, and y is the nearest other emoji before it.
    const auto otherEmoji = [&](const Cell &candidate) {
        return candidate.emojiID != cell.emojiID;
    };
    if (const auto after = std::find_if(found + 1, cells.end(), otherEmoji); after != cells.end()) {
        return *after;
    }
    const auto before = std::find_if(std::make_reverse_iterator(found), cells.rend(), otherEmoji);
    if (before != cells.rend()) {
        return *before;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Focus and navigation

bool EmojiPickerState::focus(std::string_view emojiID,
                             const std::optional<ExpandedEmojiSection::ID> &sectionID) {
    if (isExpanded_.value()) {
        for (const auto &section : expandedSections_.value()) {
            if (sectionID && !(section.id == *sectionID)) {
                continue;
            }
            const auto found = std::find_if(
                section.results.begin(), section.results.end(),
                [&](const SearchResult &result) { return result.emoji.id == emojiID; });
            if (found == section.results.end()) {
                continue;
            }
            const auto index = static_cast<int>(found - section.results.begin());
            setFocusedCell(Cell{section.id, std::string(emojiID)});
            // Focusing by id asks for no scroll. Clearing the old request also lets a later
            // request for the same cell notify again.
            setFocusScrollRequest(std::nullopt);
            // Matches the column in gridRows, since rows start afresh with each section: index 7
            // with 5 columns gives 2.
            setPreferredGridColumn(index % std::max(gridColumns_.value(), 1));
            return true;
        }
        return false;
    }
    if (sectionID) {
        return false;
    }
    const auto &strip = suggestions_.value();
    const bool listed = std::any_of(strip.begin(), strip.end(), [&](const SearchResult &result) {
        return result.emoji.id == emojiID;
    });
    if (!listed) {
        return false;
    }
    setFocusedCell(Cell{std::nullopt, std::string(emojiID)});
    setFocusScrollRequest(std::nullopt);
    return true;
}

void EmojiPickerState::moveFocus(int by) {
    const auto cells = visibleCells();
    if (cells.empty()) {
        return;
    }
    std::ptrdiff_t current = 0;
    if (const auto &focused = focusedCell_.value()) {
        if (const auto found = std::find(cells.begin(), cells.end(), *focused);
            found != cells.end()) {
            current = found - cells.begin();
        }
    }
    const auto last = static_cast<std::ptrdiff_t>(cells.size()) - 1;
    // From index 8 of 10 cells, moving by 5 gives 13, clamped to 9. The arithmetic is signed, so
    // moving by -1 from the first cell gives -1 and is clamped to 0 instead of wrapping.
    const auto target = std::clamp<std::ptrdiff_t>(current + by, 0, last);
    setFocusedCell(cells[static_cast<std::size_t>(target)]);
    if (isExpanded_.value()) {
        setPreferredGridColumn(columnOfFocus());
    }
    setFocusScrollRequest(focusedCell_.value());
}

void EmojiPickerState::moveFocusVertically(int rows) {
    if (displayedResultCount() == 0 || !isExpanded_.value()) {
        return;
    }
    const auto position = focusedGridPosition();
    if (!position) {
        return;
    }
    const auto grid = gridRows();
    const auto targetRow = static_cast<std::ptrdiff_t>(position->row) + rows;
    // A target outside the grid is refused, not clamped: from row 1 of 3, moving by 2 leaves the
    // focus alone.
    if (targetRow < 0 || targetRow >= static_cast<std::ptrdiff_t>(grid.size())) {
        return;
    }
    const auto &row = grid[static_cast<std::size_t>(targetRow)];
    // The preferred column is read but not updated, so a short row does not change the aim. With
    // column 4 preferred, a row of 2 cells gives column 1, and a following row of 5 gives column 4
    // again.
    const auto column = std::min(
        row.size() - 1, static_cast<std::size_t>(std::max(preferredGridColumn_.value(), 0)));
    setFocusedCell(row[column]);
    setFocusScrollRequest(focusedCell_.value());
}

void EmojiPickerState::jumpToCategory(EmojiCategory category) {
    const auto &sections = expandedSections_.value();
    const auto section =
        std::find_if(sections.begin(), sections.end(), [&](const ExpandedEmojiSection &s) {
            return !s.id.isFavorites() && s.id.categoryValue() == category;
        });
    if (section == sections.end() || section->results.empty()) {
        return;
    }
    setFocusedCell(Cell{section->id, section->results.front().emoji.id});
    setFocusScrollRequest(std::nullopt);
    setPreferredGridColumn(0);
    setHighlightedCategory(category);
}

void EmojiPickerState::updateHighlightedCategory(
    const std::map<EmojiCategory, double> &sectionTops) {
    if (sectionTops.empty()) {
        return;
    }
    const auto &sections = expandedSections_.value();
    const auto sectionIndex = [&](EmojiCategory category) -> std::optional<std::size_t> {
        for (std::size_t index = 0; index < sections.size(); ++index) {
            if (sections[index].id.categoryValue() == category) {
                return index;
            }
        }
        return std::nullopt;
    };
    // Equal tops are decided by section order (categories without a section after all others),
    // never by the map's own order.
    std::vector<std::pair<EmojiCategory, double>> entries(sectionTops.begin(), sectionTops.end());
    const auto rank = [&](EmojiCategory category) {
        const auto index = sectionIndex(category);
        return index ? *index : sections.size() + static_cast<std::size_t>(category);
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto &a, const auto &b) { return rank(a.first) < rank(b.first); });

    std::optional<std::pair<EmojiCategory, double>> reached;
    for (const auto &entry : entries) {
        // Picks the largest top within the limit: of -200, 10 and 300, the first two are at most
        // 12.0 and 10 wins. The strict comparison keeps the earlier entry on equal tops, which is
        // why the sort has to come first.
        if (entry.second <= kHighlightReachedTop && (!reached || entry.second > reached->second)) {
            reached = entry;
        }
    }
    std::optional<EmojiCategory> candidate;
    if (reached) {
        candidate = reached->first;
    } else {
        // No section has reached the top yet: the one above the nearest is the one being read.
        auto nearest = entries.front();
        for (const auto &entry : entries) {
            if (entry.second < nearest.second) {
                nearest = entry;
            }
        }
        // If the second section is the only one measured, with its top at 200, its index is 1 and
        // the candidate becomes the first section. Index 0 stays 0, since subtracting would wrap.
        // A category without a section leaves the candidate empty, and the highlight is cleared.
        if (const auto index = sectionIndex(nearest.first)) {
            const auto above = *index == 0 ? std::size_t{0} : *index - 1;
            candidate = sections[above].id.categoryValue();
        }
    }
    if (highlightedCategory_.value() != candidate) {
        setHighlightedCategory(candidate);
    }
}

// ---------------------------------------------------------------------------------------------
// Name reveal

void EmojiPickerState::optionPressedDidChange(bool oldValue) {
    if (isOptionPressed_.value() == oldValue) {
        return;
    }
    // Without this, a timer from an earlier press could fire during a second press and show the
    // name too soon.
    optionRevealTask_.cancel();
    if (!isOptionPressed_.value()) {
        setNameRevealedByOption(false);
        return;
    }
    if (delays_.option <= std::chrono::milliseconds::zero()) {
        setNameRevealedByOption(true);
        return;
    }
    // The handle is a member: a state that goes away cancels the task, so `this` stays valid
    // inside.
    optionRevealTask_ = mainQueue_.postAfter(delays_.option, [this] {
        if (isOptionPressed_.value()) {
            setNameRevealedByOption(true);
        }
    });
}

void EmojiPickerState::nameRevealedByOptionDidChange(bool oldValue) {
    if (isNameRevealedByOption_.value() == oldValue) {
        return;
    }
    // Rebuilds the visibility before the assignment from the old flag and the untouched other one.
    // If hover already shows the name, adding Option gives true before and after, so the callback
    // stays silent.
    const bool wasRevealed = (oldValue || isNameRevealedByHover_.value()) && !isShowingEmojiMenu();
    if (wasRevealed != isNameRevealed()) {
        notifyNameRevealChange();
    }
}

void EmojiPickerState::nameRevealedByHoverDidChange(bool oldValue) {
    if (isNameRevealedByHover_.value() == oldValue) {
        return;
    }
    const bool wasRevealed = (isNameRevealedByOption_.value() || oldValue) && !isShowingEmojiMenu();
    if (wasRevealed != isNameRevealed()) {
        notifyNameRevealChange();
    }
}

void EmojiPickerState::notifyNameRevealChange() const {
    if (onNameRevealChange_) {
        onNameRevealChange_();
    }
}

void EmojiPickerState::setCellUnderPointer(std::string_view emojiID,
                                           const std::optional<ExpandedEmojiSection::ID> &sectionID,
                                           bool isInside) {
    Cell cell{sectionID, std::string(emojiID)};
    // An exit clears the cell only if it is still the recorded one. When entering B is reported
    // before leaving A, the late exit of A does not erase B.
    if (isInside) {
        cellUnderPointer_ = std::move(cell);
    } else if (cellUnderPointer_ == cell) {
        cellUnderPointer_.reset();
    }
}

void EmojiPickerState::pointerEntered(std::string_view emojiID,
                                      const std::optional<ExpandedEmojiSection::ID> &sectionID) {
    if (isShowingEmojiMenu()) {
        return;
    }
    Cell cell{sectionID, std::string(emojiID)};
    hoveredCell_ = cell;
    // Stops either a reveal still waiting for an earlier cell or the grace timer that would hide
    // the name.
    hoverRevealTask_.cancel();
    if (isNameRevealedByHover_.value()) {
        // Moving on within the grace period keeps the name shown and follows the pointer at once.
        focus(cell.emojiID, cell.sectionID);
        return;
    }
    hoverRevealTask_ = mainQueue_.postAfter(delays_.hover, [this, cell = std::move(cell)] {
        if (hoveredCell_ != cell) {
            return;
        }
        // The focus moves first, so the window callback triggered by the next line finds the
        // hovered emoji already focused if it is still displayed.
        focus(cell.emojiID, cell.sectionID);
        setNameRevealedByHover(true);
    });
}

void EmojiPickerState::pointerExited(std::string_view emojiID,
                                     const std::optional<ExpandedEmojiSection::ID> &sectionID) {
    // A late exit from a cell the pointer has already left for another is ignored; otherwise it
    // would end the new cell's hover.
    if (!hoveredCell_ || *hoveredCell_ != Cell{sectionID, std::string(emojiID)}) {
        return;
    }
    hoveredCell_.reset();
    hoverRevealTask_.cancel();
    if (isNameRevealedByHover_.value()) {
        hoverRevealTask_ = mainQueue_.postAfter(delays_.hoverGrace, [this] {
            if (!hoveredCell_) {
                setNameRevealedByHover(false);
            }
        });
    }
}

void EmojiPickerState::endHoverReveal() {
    hoverRevealTask_.cancel();
    hoveredCell_.reset();
    setNameRevealedByHover(false);
}

// ---------------------------------------------------------------------------------------------
// Action menu

void EmojiPickerState::showEmojiMenu(EmojiMenu menu) {
    // The hover ends while the new menu is not yet set, so hiding a hover name is notified by its
    // own hook. A name held by Option is hidden later, by the menu hook.
    hoverRevealTask_.cancel();
    hoveredCell_.reset();
    setNameRevealedByHover(false);
    const auto cells = visibleCells();
    // If the menu's cell is not displayed, the menu still opens and the focus stays where it was.
    if (std::find(cells.begin(), cells.end(), menu.cell) != cells.end()) {
        setFocusedCell(menu.cell);
        setFocusScrollRequest(std::nullopt);
        if (isExpanded_.value()) {
            setPreferredGridColumn(columnOfFocus());
        }
    }
    setEmojiMenu(std::move(menu));
}

void EmojiPickerState::emojiMenuDidChange(const std::optional<EmojiMenu> &oldValue) {
    const bool wasOpen = oldValue.has_value();
    if (wasOpen == isShowingEmojiMenu()) {
        return; // a page or highlight change of the open menu notifies observers only
    }
    const bool revealWanted = isNameRevealedByOption_.value() || isNameRevealedByHover_.value();
    // Toggling the menu leaves the reveal flags alone, so the earlier visibility follows from them
    // and the old menu state. With the name held by Option, opening goes from true to false and
    // closing from false to true; both notify, and the name callback runs before the menu
    // callback.
    const bool wasRevealed = revealWanted && !wasOpen;
    if (revealWanted && wasRevealed != isNameRevealed()) {
        notifyNameRevealChange();
    }
    if (onEmojiMenuChange_) {
        onEmojiMenuChange_();
    }
}

} // namespace tavlo
