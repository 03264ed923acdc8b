#pragma once

#include <QAbstractScrollArea>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/emoji.h"
#include "foundation/signal.h"
#include "picker/emoji_picker_state.h"
#include "picker_ui/expanded_emoji_grid_layout.h"
#include "picker_ui/expanded_emoji_interaction_state.h"
#include "picker_ui/view/painted_items_accessibility.h"

namespace tavlo {

class EmojiGlyphCache;

// The browser's scrolling grid: one custom-painted viewport over the picker state's sections, so
// only the cells in view are drawn and no widget exists per cell. It paints the section headers,
// the cells with the focus circle, and the no-results message; it reports the cell under the
// pointer to the picker state and the interaction state, and clicks to its owner. Scrolling,
// focus scroll requests and category jumps are its owner's (`ExpandedEmojiPickerView`). Main thread.
class ExpandedEmojiGridView : public QAbstractScrollArea, public AccessiblePaintedItems {
    Q_OBJECT
public:
    using DisplayText = std::function<std::optional<std::string>(const Emoji &)>;
    using CellHandler = std::function<void(const EmojiPickerState::Cell &, const Emoji &)>;

    static constexpr int kEmojiPixelSize = 32;

    ExpandedEmojiGridView(EmojiPickerState &state, ExpandedEmojiInteractionState &interaction,
                          EmojiGlyphCache &glyphs, DisplayText displayText,
                          QWidget *parent = nullptr);
    ~ExpandedEmojiGridView() override;

    void setOnClick(CellHandler handler) { onClick_ = std::move(handler); }
    void setOnSecondaryClick(CellHandler handler) { onSecondaryClick_ = std::move(handler); }
    void setEmptySearchDescription(QString text);

    [[nodiscard]] const ExpandedEmojiGridLayout &gridLayout() const { return layout_; }
    // Content rectangle of a cell; absent when the cell is not in the sections.
    [[nodiscard]] std::optional<ExpandedEmojiGridLayout::Rect>
    cellRect(const EmojiPickerState::Cell &cell) const;
    // The cell under a point of the viewport.
    [[nodiscard]] std::optional<EmojiPickerState::Cell> cellAt(QPointF viewportPoint) const;
    // Each category header's top edge in the viewport (0 at the visible top), in section order.
    [[nodiscard]] std::vector<std::pair<EmojiCategory, double>> categoryHeaderTops() const;
    [[nodiscard]] int scrollOffset() const;
    void setScrollOffset(double offset);
    [[nodiscard]] double maximumScrollOffset() const;

    // Re-reads the pointer's cell after the content moved under a resting pointer.
    void refreshCellUnderPointer();
    // Renders a viewport of the given size at a scroll offset into the painter; the benchmark and
    // the screenshots use it, painting itself does the same.
    void paintContent(QPainter &painter, const QRect &viewportRect, double offset);

    // The cells in view, named by their emoji.
    [[nodiscard]] std::vector<Item> accessibleItems() const override;
    void pressAccessibleItem(int index) override;

Q_SIGNALS:
    void wheelMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void rebuildLayout();
    void press(const EmojiPickerState::Cell &cell);
    void updateScrollRange();
    void setCellUnderPointer(std::optional<EmojiPickerState::Cell> cell);
    void paintEmptyMessage(QPainter &painter, const QRect &viewportRect, bool dark);
    [[nodiscard]] const Emoji *emojiAt(ExpandedEmojiGridLayout::CellIndex index) const;
    [[nodiscard]] std::optional<ExpandedEmojiGridLayout::CellIndex>
    indexOf(const EmojiPickerState::Cell &cell) const;
    [[nodiscard]] EmojiPickerState::Cell cellOf(ExpandedEmojiGridLayout::CellIndex index) const;

    EmojiPickerState &state_;
    ExpandedEmojiInteractionState &interaction_;
    EmojiGlyphCache &glyphs_;
    DisplayText displayText_;
    CellHandler onClick_;
    CellHandler onSecondaryClick_;
    QString emptySearchDescription_;
    ExpandedEmojiGridLayout layout_;
    std::optional<ExpandedEmojiGridLayout::CellIndex> focusedIndex_;
    std::optional<EmojiPickerState::Cell> cellUnderPointer_;
    std::optional<QPointF> pointerLocation_;
    std::optional<EmojiPickerState::Cell> pressedCell_;
    Connection sectionsConnection_;
    Connection focusConnection_;
    Connection filterConnection_;
    Connection columnsConnection_;
};

} // namespace tavlo
