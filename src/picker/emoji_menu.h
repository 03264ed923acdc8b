#pragma once

#include <optional>
#include <vector>

#include "catalog/emoji.h"
#include "personal/emoji_customization.h"
#include "picker/emoji_picker_cell.h"

namespace tavlo {

// The per-emoji action menu: favorite, alias, hide, copy, and a confirmation page for removing a
// favorite and for hiding an emoji that carries customizations. A plain value kept in the picker
// state; it holds no texts, the menu view owns titles and confirmation wording. Main thread.
struct EmojiMenu {
    enum class Row { favorite, alias, hide, copy, confirm, cancel };

    // `actions`, or `confirming` the row the user asked for.
    class Page {
    public:
        [[nodiscard]] static Page actions() { return Page(std::nullopt); }
        [[nodiscard]] static Page confirming(Row row) { return Page(row); }

        [[nodiscard]] bool isActions() const { return !confirmedRow_.has_value(); }
        // The row being confirmed; absent on the actions page.
        [[nodiscard]] std::optional<Row> confirmedRow() const { return confirmedRow_; }

        friend bool operator==(const Page &, const Page &) = default;

    private:
        explicit Page(std::optional<Row> row) : confirmedRow_(row) {}
        std::optional<Row> confirmedRow_;
    };

    EmojiPickerCell cell;
    Emoji emoji;
    EmojiCustomization::Facts facts;
    Page page = Page::actions();
    std::optional<Row> highlightedRow;

    // Rows of the current page, top to bottom. `favorite` is left out when the emoji is no favorite
    // and the favorites are full, since adding is then impossible.
    [[nodiscard]] std::vector<Row> rows() const;

    // Moves the highlight through `rows()`, wrapping at both ends; with nothing highlighted (or a
    // row of another page) a forward step lands on the first row and a backward step on the last.
    void moveHighlight(int by);

    // Emoji compare by id (their own equality), facts by all fields.
    friend bool operator==(const EmojiMenu &, const EmojiMenu &) = default;
};

} // namespace tavlo
