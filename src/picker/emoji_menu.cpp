/*
 * Builds the action menu's row list from the current page and facts, and steps the highlight
 * through that same list, so a row left out cannot be reached by keys.
 */
#include "picker/emoji_menu.h"

#include <algorithm>
#include <cstddef>

namespace tavlo {

std::vector<EmojiMenu::Row> EmojiMenu::rows() const {
    if (!page.isActions()) {
        return {Row::cancel, Row::confirm};
    }
    std::vector<Row> shown;
    if (facts.isFavorite || facts.canAddFavorite) {
        shown.push_back(Row::favorite);
    }
    shown.insert(shown.end(), {Row::alias, Row::hide, Row::copy});
    return shown;
}

void EmojiMenu::moveHighlight(int by) {
    const auto shown = rows();
    if (shown.empty() || by == 0) {
        return;
    }
    const auto found =
        highlightedRow ? std::find(shown.begin(), shown.end(), *highlightedRow) : shown.end();
    if (found == shown.end()) {
        highlightedRow = by > 0 ? shown.front() : shown.back();
        return;
    }
    const auto count = static_cast<long>(shown.size());
    const auto index = static_cast<long>(found - shown.begin());
    // The remainder keeps the sign of a negative step, hence the added `count`: with three rows,
    // index 0 and step -1 give -1, then 2, the last row.
    const auto target = ((index + by) % count + count) % count;
    highlightedRow = shown[static_cast<std::size_t>(target)];
}

} // namespace tavlo
