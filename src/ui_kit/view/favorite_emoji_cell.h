#pragma once

#include <QAbstractButton>
#include <QPoint>
#include <QWidget>

#include <functional>

#include "catalog/emoji.h"
#include "foundation/main_queue.h"
#include "ui_kit/favorite_emoji_drag_state.h"

namespace tavlo {

class MotionPreference;

// One favorite in the favorites editor: the emoji on a rounded tile (the dark face colour in the
// dark appearance), a small grey remove button that shows after the pointer rests on the tile for
// 0.2 s, a lifted look while it is dragged, and the drag itself (after 2 points of movement,
// reported as the horizontal distance). To assistive technologies it is one element named by the
// emoji's label with the hint "Drag to reorder" and the actions "Remove from favorites", "Move
// left" and "Move right"; the remove button is not read on its own. It keeps nothing but its hover
// state and reports every change through its actions. Main thread.
class FavoriteEmojiCell : public QWidget {
    Q_OBJECT
public:
    // Room around the tile for the lift and its shadow.
    static constexpr int kMargin = 5;
    static constexpr auto kRevealDelay = std::chrono::milliseconds{200};

    struct Actions {
        std::function<void()> onRemove;
        std::function<void(double)> onDragChanged;
        std::function<void()> onDragEnded;
        std::function<void()> onMoveLeading;
        std::function<void()> onMoveTrailing;
    };

    FavoriteEmojiCell(Emoji emoji, QString glyph, FavoriteEmojiMetrics metrics,
                      MainQueue &mainQueue, MotionPreference *motion, QWidget *parent = nullptr);

    void setActions(Actions actions) { actions_ = std::move(actions); }
    [[nodiscard]] const Actions &actions() const { return actions_; }
    void setGlyph(QString glyph);
    void setDragging(bool dragging);
    [[nodiscard]] bool isDragging() const { return isDragging_; }
    [[nodiscard]] const Emoji &emoji() const { return emoji_; }
    [[nodiscard]] bool isRemoveButtonVisible() const;
    [[nodiscard]] QAbstractButton *removeButton() const { return removeButton_; }
    // The tile's rectangle inside the margin.
    [[nodiscard]] QRectF tileRect() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovered(bool hovered);
    void updateRemoveButton();
    bool trackDrag(const QPointF &globalPosition);

    Emoji emoji_;
    QString glyph_;
    FavoriteEmojiMetrics metrics_;
    MainQueue &mainQueue_;
    MotionPreference *motion_;
    Actions actions_;
    QAbstractButton *removeButton_;
    bool isHovered_ = false;
    bool isRemoveRevealed_ = false;
    bool isDragging_ = false;
    ScheduledTask revealTask_;
    std::optional<QPointF> pressPosition_;
    bool dragStarted_ = false;
};

} // namespace tavlo
