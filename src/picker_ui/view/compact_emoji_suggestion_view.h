#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/emoji.h"
#include "catalog/search_result.h"
#include "foundation/signal.h"
#include "picker/emoji_picker_state.h"
#include "picker_ui/compact_strip_pointer.h"
#include "picker_ui/emoji_cell_reveal_tracker.h"
#include "picker_ui/spring_curve.h"
#include "picker_ui/view/painted_items_accessibility.h"

class QVariantAnimation;

namespace tavlo {

class EmojiGlyphCache;
class MotionPreference;
class PickerAnimationRunner;
class TooltipView;

// The picker's compact face: a 60-point capsule strip with up to 30 ranked emoji in a horizontally
// scrolling row, a divider and the expand button, and the focused emoji's name in a small tooltip on
// the side away from the caret. The cells are painted, not widgets; each of the first five emoji of
// a freshly shown strip fades and rises into place once, in a short cascade. The row scrolls the
// focused cell into the middle and fades its ends while content hides beyond them. It draws no
// surface of its own inside the picker (the root view does). Main thread.
class CompactEmojiSuggestionView : public QWidget, public AccessiblePaintedItems {
    Q_OBJECT
public:
    struct Services {
        EmojiGlyphCache &glyphs;
        const MotionPreference &motion;
        // The text a cell shows for an emoji in the user's skin tone; nothing when it cannot be drawn.
        std::function<std::optional<std::string>(const Emoji &)> displayText;
    };

    static constexpr int kMaxCells = 30;
    static constexpr int kStripHeight = 60;
    static constexpr int kFrameHeight = 96;
    static constexpr int kCellSize = 44;
    static constexpr int kCellSpacing = 6;
    static constexpr int kRowPadding = 8;
    static constexpr int kGlyphPixelSize = 32;
    static constexpr int kTrailingWidth = 41; // divider, its padding, button, its padding
    static constexpr int kEdgeFadeWidth = 28;

    // Without a tracker the strip makes its own from the first five suggestions of this moment;
    // a host that rebuilds the strip while it stays on screen passes the one it keeps.
    CompactEmojiSuggestionView(EmojiPickerState &state, Services services,
                               QWidget *parent = nullptr,
                               std::shared_ptr<EmojiCellRevealTracker> revealTracker = nullptr);
    ~CompactEmojiSuggestionView() override;

    void setOnSelect(std::function<void(const Emoji &)> onSelect) { onSelect_ = std::move(onSelect); }
    void setOnExpand(std::function<void()> onExpand) { onExpand_ = std::move(onExpand); }
    // Absent: the width follows the suggestions (161 for none, at most 270).
    void setCapsuleWidth(std::optional<double> width);
    // The name tooltip appeared or went away: the window's shape must follow.
    void setOnTooltipChange(std::function<void()> onChange) { onTooltipChange_ = std::move(onChange); }
    void setDrawsBackground(bool draws);

    // --- Read by tests ---
    [[nodiscard]] double stripWidth() const;
    // The capsule inside this view (top when the picker is below the caret, bottom when above).
    [[nodiscard]] QRectF stripRect() const;
    [[nodiscard]] QRectF cellRect(int position) const; // in this view, scrolled
    [[nodiscard]] QRectF expandButtonRect() const;
    [[nodiscard]] int cellCount() const { return static_cast<int>(cells_.size()); }
    [[nodiscard]] int focusedPosition() const;
    [[nodiscard]] double scrollOffset() const { return scrollOffset_; }
    [[nodiscard]] bool fadesLeadingEdge() const { return leadingFade_; }
    [[nodiscard]] bool fadesTrailingEdge() const { return trailingFade_; }
    [[nodiscard]] bool showsNoResults() const;
    [[nodiscard]] TooltipView *nameTooltip() const { return tooltip_; }
    [[nodiscard]] const EmojiCellRevealTracker &revealTracker() const { return *tracker_; }
    [[nodiscard]] const CompactStripPointer &pointer() const { return pointer_; }
    // Cells still fading in.
    [[nodiscard]] int enteringCellCount() const;
    void scrollTo(double offset, bool animated);

    [[nodiscard]] QSize sizeHint() const override;

    // --- AccessiblePaintedItems: the cells by their names, then the expand button ---
    [[nodiscard]] std::vector<Item> accessibleItems() const override;
    void pressAccessibleItem(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Cell {
        SearchResult result;
        bool entering = false;
        double delaySeconds = 0;
        double appeared = 1; // 0 hidden and 12 points low, 1 in place
    };

    void rebuildCells();
    void focusDidChange();
    void nameRevealDidChange();
    void filterTextDidChange();
    void updateEdges();
    void layoutTooltip();
    void tickEntrance();
    [[nodiscard]] bool reducesMotion() const;
    [[nodiscard]] double rowWidth() const;    // the visible part of the row
    [[nodiscard]] double contentWidth() const; // all cells with their paddings
    [[nodiscard]] std::optional<int> cellAt(QPointF point) const;
    void paintRow(QPainter &painter, const QRectF &row);
    void paintTrailing(QPainter &painter, const QRectF &strip);
    void paintNoResults(QPainter &painter, const QRectF &row);
    void reportPointer(QPointF point);
    void select(int position);

    EmojiPickerState &state_;
    Services services_;
    std::function<void(const Emoji &)> onSelect_;
    std::function<void()> onExpand_;
    std::function<void()> onTooltipChange_;
    std::optional<double> capsuleWidth_;
    bool drawsBackground_ = false;
    std::vector<Cell> cells_;
    std::shared_ptr<EmojiCellRevealTracker> tracker_;
    CompactStripPointer pointer_;
    double scrollOffset_ = 0;
    bool leadingFade_ = false;
    bool trailingFade_ = false;
    // How far each end's fade has come in (0 none, 1 the full 28 points), animated on a change.
    double leadingFadeAmount_ = 0;
    double trailingFadeAmount_ = 0;
    PickerAnimationRunner *edgeRunner_ = nullptr;
    std::optional<int> lastFocusedPosition_;
    std::optional<int> pressedCell_;
    bool pressedButton_ = false;
    QElapsedTimer entranceClock_;
    QPointer<QVariantAnimation> entranceTicker_;
    PickerAnimationRunner *scrollRunner_ = nullptr;
    PickerAnimationRunner *tooltipRunner_ = nullptr;
    TooltipView *tooltip_ = nullptr;
    std::vector<Connection> connections_;
};

} // namespace tavlo
