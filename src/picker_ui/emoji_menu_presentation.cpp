#include "picker_ui/emoji_menu_presentation.h"

#include <algorithm>

#include "picker/emoji_picker_state.h"

namespace tavlo {

namespace EmojiMenuPresentation {

namespace {

// The copy shortcut as the user presses it on this desktop.
constexpr std::string_view kCopyShortcut = "Ctrl+C";

} // namespace

std::vector<EmojiMenu::Row> displayedRows(const EmojiMenu::Page &page) {
    using Row = EmojiMenu::Row;
    if (page.isActions()) {
        return {Row::favorite, Row::alias, Row::hide, Row::copy};
    }
    return {Row::cancel, Row::confirm};
}

RowLabel rowLabel(const EmojiMenu &menu, EmojiMenu::Row row) {
    using Row = EmojiMenu::Row;
    switch (row) {
    case Row::favorite:
        if (menu.facts.isFavorite) {
            return {"Remove from Favorites", "MenuStarFilled", std::nullopt};
        }
        if (menu.facts.canAddFavorite) {
            return {"Add to Favorites", "MenuStar", std::nullopt};
        }
        return {"Add to Favorites", "MenuStar", "Full"};
    case Row::alias:
        return {"Create alias", "MenuTag", std::nullopt};
    case Row::hide:
        return {"Hide from results", "MenuMinusCircle", std::nullopt};
    case Row::copy:
        return {"Copy to clipboard", "MenuCopy", std::string(kCopyShortcut)};
    case Row::confirm:
        if (menu.page.confirmedRow() == Row::favorite) {
            return {"Remove", "MenuStar", std::nullopt};
        }
        return {"Hide", "MenuMinusCircle", std::nullopt};
    case Row::cancel:
        return {"Cancel", "MenuBack", std::nullopt};
    }
    return {};
}

bool isRowDisabled(const EmojiMenu &menu, EmojiMenu::Row row) {
    return row == EmojiMenu::Row::favorite && !menu.facts.isFavorite &&
           !menu.facts.canAddFavorite;
}

std::optional<std::string> explanation(const EmojiMenu &menu) {
    switch (menu.page.confirmedRow().value_or(EmojiMenu::Row::cancel)) {
    case EmojiMenu::Row::favorite:
        return "It will no longer be one of your Favorites.";
    case EmojiMenu::Row::hide:
        return hideExplanation(menu.facts.isFavorite, menu.facts.aliasCount);
    default:
        return std::nullopt;
    }
}

std::optional<std::string> hideExplanation(bool isFavorite, int aliasCount) {
    // Counted texts keep the integer out of the locale's number format.
    const auto aliases = [&] {
        return aliasCount == 1 ? std::string("its alias.")
                               : "its " + std::to_string(aliasCount) + " aliases.";
    };
    if (!isFavorite) {
        if (aliasCount == 0) {
            return std::nullopt;
        }
        return "Hiding it also deletes " + aliases();
    }
    if (aliasCount == 0) {
        return "Hiding it also removes it from Favorites.";
    }
    return "Hiding it also removes it from Favorites and deletes " + aliases();
}

double cardHeight(const EmojiMenu &menu, double explanationHeight) {
    const auto rows = static_cast<double>(displayedRows(menu.page).size());
    auto height = kTopPadding + kHeaderHeight + kHeaderBottomPadding + rows * kRowHeight +
                  kBottomPadding;
    if (explanation(menu)) {
        height += explanationHeight + kExplanationBottomPadding;
    }
    return height;
}

void applyPointerHighlight(EmojiPickerState &state, std::optional<EmojiMenu::Row> row) {
    auto menu = state.emojiMenu().value();
    if (!menu) {
        return;
    }
    if (row) {
        const auto rows = displayedRows(menu->page);
        if (std::find(rows.begin(), rows.end(), *row) == rows.end() ||
            isRowDisabled(*menu, *row)) {
            return;
        }
    }
    menu->highlightedRow = row;
    state.setEmojiMenu(std::move(menu));
}

} // namespace EmojiMenuPresentation

void EmojiMenuPointerRule::trackPointer(std::optional<Point> location) {
    if (!location) {
        lastPointerLocation_.reset();
        hasPointerMoved_ = true;
        return;
    }
    if (lastPointerLocation_ && *lastPointerLocation_ != *location) {
        hasPointerMoved_ = true;
    }
    lastPointerLocation_ = location;
}

std::optional<EmojiMenuPointerRule::Highlight>
EmojiMenuPointerRule::rowHoverChanged(bool isInside, EmojiMenu::Row row,
                                      const EmojiMenu &menu) const {
    if (!hasPointerMoved_) {
        return std::nullopt;
    }
    if (isInside) {
        return Highlight{row};
    }
    if (menu.highlightedRow == row) {
        return Highlight{std::nullopt};
    }
    return std::nullopt;
}

} // namespace tavlo
