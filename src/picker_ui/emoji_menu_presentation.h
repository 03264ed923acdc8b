#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picker/emoji_menu.h"

namespace tavlo {

class EmojiPickerState;

// What the action menu card shows for a menu value: its rows with titles, icons and details, the
// explanation line of a confirming page, which row is disabled, and the card's height. Texts are
// English; they are the keys a translation would use. Pure functions; any thread.
namespace EmojiMenuPresentation {

struct RowLabel {
    std::string title;
    std::string icon; // the icon's asset name
    std::optional<std::string> detail;
    friend bool operator==(const RowLabel &, const RowLabel &) = default;
};

// Every row of the page in display order, the disabled favorite row included.
[[nodiscard]] std::vector<EmojiMenu::Row> displayedRows(const EmojiMenu::Page &page);
[[nodiscard]] RowLabel rowLabel(const EmojiMenu &menu, EmojiMenu::Row row);
// Only the favorite row of a non-favorite while the favorites are full.
[[nodiscard]] bool isRowDisabled(const EmojiMenu &menu, EmojiMenu::Row row);
[[nodiscard]] std::optional<std::string> explanation(const EmojiMenu &menu);
[[nodiscard]] std::optional<std::string> hideExplanation(bool isFavorite, int aliasCount);

inline constexpr double kCardWidth = 270;
inline constexpr double kRowHeight = 44;
inline constexpr double kHeaderHeight = 22;
inline constexpr double kHeaderBottomPadding = 6;
inline constexpr double kTopPadding = 8;
inline constexpr double kBottomPadding = 6;
inline constexpr double kSidePadding = 8;
inline constexpr double kExplanationBottomPadding = 6;
// The card's height for its page; `explanationHeight` is the laid-out height of the explanation
// line (ignored when the page has none).
[[nodiscard]] double cardHeight(const EmojiMenu &menu, double explanationHeight);

// The pointer's wish to highlight a row (or none), as the picker accepts it: ignored without an
// open menu, for a row of another page and for the disabled favorite row.
void applyPointerHighlight(EmojiPickerState &state, std::optional<EmojiMenu::Row> row);

} // namespace EmojiMenuPresentation

// A menu may open under a resting pointer; the row under it must not light up until the pointer
// moves (or leaves the card and comes back). Main thread; one per shown card.
class EmojiMenuPointerRule {
public:
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point &, const Point &) = default;
    };

    // The pointer inside the card at a location, or gone from it (absent).
    void trackPointer(std::optional<Point> location);
    [[nodiscard]] bool hasPointerMoved() const { return hasPointerMoved_; }

    // The highlight a row's hover asks for, or nothing to do. Leaving the highlighted row clears
    // the highlight; leaving another row changes nothing.
    struct Highlight {
        std::optional<EmojiMenu::Row> row;
    };
    [[nodiscard]] std::optional<Highlight> rowHoverChanged(bool isInside, EmojiMenu::Row row,
                                                           const EmojiMenu &menu) const;

private:
    bool hasPointerMoved_ = false;
    std::optional<Point> lastPointerLocation_;
};

} // namespace tavlo
