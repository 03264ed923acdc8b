#pragma once

#include <optional>
#include <string>

#include "ports/usage_analytics_action.h"

namespace tavlo {

// Where the favorites editor is shown; it picks every size and the analytics source of each store
// write.
enum class FavoriteEmojiPresentation { settings, onboarding };

// The editor's lengths in points, fixed per presentation. Plain value, any thread.
struct FavoriteEmojiMetrics {
    double cellSize;
    double cellSpacing;
    double glyphSize;
    double cornerRadius;
    double addIconSize;
    double removeButtonSize;
    double removeIconSize;
    double removeButtonPadding;

    [[nodiscard]] static FavoriteEmojiMetrics of(FavoriteEmojiPresentation presentation);
    // The scrolling row's fixed height.
    [[nodiscard]] static double rowHeight(FavoriteEmojiPresentation presentation);
    // One place further in a drag: the cell size plus the spacing.
    [[nodiscard]] static double dragStep(FavoriteEmojiPresentation presentation);
    // How far the maximum tooltip stands above the add button (negative: up).
    [[nodiscard]] static double maximumTooltipOffset(FavoriteEmojiPresentation presentation);
    [[nodiscard]] static AnalyticsSource analyticsSource(FavoriteEmojiPresentation presentation);
};

// A favorite being dragged sideways: where it started, where it would land if dropped now, and how
// far it moved (positive to the right). Plain value, any thread.
struct FavoriteEmojiDragState {
    std::string emojiID;
    long originIndex = 0;
    long targetIndex = 0;
    double translation = 0;

    // The target is the origin moved by the translation in whole steps (halves away from zero),
    // clamped to the list; without favorites or a step it stays the origin.
    void update(double newTranslation, long count, double step);

    friend bool operator==(const FavoriteEmojiDragState &, const FavoriteEmojiDragState &) = default;
};

// The sideways offset of the favorite at `index` while `drag` runs: the dragged one follows the
// pointer, the ones between its origin and target make room by one step, the rest stay.
[[nodiscard]] double favoriteCellOffset(const std::optional<FavoriteEmojiDragState> &drag,
                                        long index, double step);

} // namespace tavlo
