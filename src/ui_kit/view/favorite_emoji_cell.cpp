/*
 * Shows one emoji tile, reveals its remove button after a hover delay and turns mouse input into
 * callbacks held in `actions_`. A press may land on the tile or on the button; the cell filters
 * the button's events, and both routes share `pressPosition_` and `dragStarted_`, so a drag can
 * begin on either. The cell only reports a drag, and the host answers through `setDragging`, which
 * lifts the tile and hides the button. Assistive tools reach removal and moving through named
 * actions that run callbacks from the same set.
 */
#include "ui_kit/view/favorite_emoji_cell.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "picker_ui/motion_preference.h"
#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

constexpr qreal kDragThreshold = 2;
constexpr qreal kLiftScale = 1.08;
const QString kRemoveAction = QStringLiteral("Remove from favorites");
const QString kMoveLeftAction = QStringLiteral("Move left");
const QString kMoveRightAction = QStringLiteral("Move right");

// The small grey circle with a white cross over the tile's top-trailing corner.
class RemoveButton : public QAbstractButton {
public:
    RemoveButton(const FavoriteEmojiMetrics &metrics, QWidget *parent)
        : QAbstractButton(parent), metrics_(metrics) {
        const auto side = static_cast<int>(metrics.removeButtonSize);
        setFixedSize(side, side);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::systemGray());
        painter.drawEllipse(QRectF(rect()));
        const auto half = metrics_.removeIconSize / 2;
        const auto centre = QRectF(rect()).center();
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
        painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
    }

private:
    FavoriteEmojiMetrics metrics_;
};

QPainterPath roundedTilePath(const QRectF &rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// One element with the cell's label, hint and three named actions.
class AccessibleFavoriteCell : public QAccessibleWidget {
public:
    explicit AccessibleFavoriteCell(FavoriteEmojiCell *cell)
        : QAccessibleWidget(cell, QAccessible::ListItem), cell_(cell) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return QString::fromStdString(cell_->emoji().label);
        case QAccessible::Description:
        case QAccessible::Help:
            return QStringLiteral("Drag to reorder");
        default:
            return QAccessibleWidget::text(t);
        }
    }
    // No children are reported, so the remove button does not appear as a second element; its work
    // is offered as a named action instead.
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] QAccessibleInterface *child(int) const override { return nullptr; }
    [[nodiscard]] QStringList actionNames() const override {
        return {kRemoveAction, kMoveLeftAction, kMoveRightAction};
    }
    void doAction(const QString &name) override {
        const auto &actions = cell_->actions();
        const auto run = [](const std::function<void()> &action) {
            // Calling an empty std::function throws, so an action left unset does nothing.
            if (action) {
                action();
            }
        };
        if (name == kRemoveAction) {
            run(actions.onRemove);
        } else if (name == kMoveLeftAction) {
            run(actions.onMoveLeading);
        } else if (name == kMoveRightAction) {
            run(actions.onMoveTrailing);
        }
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    FavoriteEmojiCell *cell_;
};

QAccessibleInterface *favoriteCellFactory(const QString &, QObject *object) {
    if (auto *cell = qobject_cast<FavoriteEmojiCell *>(object)) {
        return new AccessibleFavoriteCell(cell);
    }
    // Null for other objects lets Qt go on to its other factories.
    return nullptr;
}

} // namespace

FavoriteEmojiCell::FavoriteEmojiCell(Emoji emoji, QString glyph, FavoriteEmojiMetrics metrics,
                                     MainQueue &mainQueue, MotionPreference *motion,
                                     QWidget *parent)
    : QWidget(parent), emoji_(std::move(emoji)), glyph_(std::move(glyph)), metrics_(metrics),
      mainQueue_(mainQueue), motion_(motion), removeButton_(new RemoveButton(metrics_, this)) {
    // A static local is initialised once, so the first cell installs the factory and later cells
    // do not add it again.
    static const bool installed = [] {
        QAccessible::installFactory(favoriteCellFactory);
        return true;
    }();
    (void)installed;
    // The widget is larger than the tile by kMargin on each side, which leaves room for the
    // shadows and the lifted tile; painting outside the widget would be clipped.
    const auto side = static_cast<int>(metrics_.cellSize) + 2 * kMargin;
    setFixedSize(side, side);
    setMouseTracking(true);
    setToolTip(QString::fromStdString(emoji_.label) + QStringLiteral(". Drag to reorder."));
    const auto padding = metrics_.removeButtonPadding;
    // Counted back from the tile's right edge: a cell of 50, padding of 2 and button of 16 put it
    // 32 past the margin, so it ends at 48.
    removeButton_->move(static_cast<int>(kMargin + metrics_.cellSize - padding -
                                         metrics_.removeButtonSize),
                        static_cast<int>(kMargin + padding));
    removeButton_->installEventFilter(this);
    connect(removeButton_, &QAbstractButton::clicked, this, [this]() {
        if (actions_.onRemove) {
            actions_.onRemove();
        }
    });
    // Hides the button explicitly, since a child would otherwise appear together with its parent.
    updateRemoveButton();
}

QSize FavoriteEmojiCell::sizeHint() const { return size(); }

QRectF FavoriteEmojiCell::tileRect() const {
    return {static_cast<qreal>(kMargin), static_cast<qreal>(kMargin), metrics_.cellSize,
            metrics_.cellSize};
}

void FavoriteEmojiCell::setGlyph(QString glyph) {
    glyph_ = std::move(glyph);
    update();
}

void FavoriteEmojiCell::setDragging(bool dragging) {
    if (isDragging_ == dragging) {
        return;
    }
    // Separate from `dragStarted_`: this flag is the lifted look the host asks for, while the
    // other records that the pointer has passed the threshold.
    isDragging_ = dragging;
    updateRemoveButton();
    update();
}

bool FavoriteEmojiCell::isRemoveButtonVisible() const { return removeButton_->isVisible(); }

void FavoriteEmojiCell::updateRemoveButton() {
    // A drag hides the button without clearing the reveal, so it comes back afterwards if the
    // pointer is still over the cell.
    removeButton_->setVisible(isRemoveRevealed_ && !isDragging_);
}

void FavoriteEmojiCell::setHovered(bool hovered) {
    if (isHovered_ == hovered) {
        return;
    }
    isHovered_ = hovered;
    // Drops a reveal still waiting, so a pointer that leaves before kRevealDelay has passed does
    // not bring up the button.
    revealTask_.cancel();
    if (hovered) {
        revealTask_ = mainQueue_.postAfter(kRevealDelay, [this]() {
            isRemoveRevealed_ = true;
            updateRemoveButton();
        });
    } else {
        isRemoveRevealed_ = false;
        updateRemoveButton();
    }
}

void FavoriteEmojiCell::enterEvent(QEnterEvent *event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void FavoriteEmojiCell::leaveEvent(QEvent *event) {
    // Moving onto the remove button does not lead here: it is a child, and Qt sends the parent no
    // leave event for that.
    setHovered(false);
    QWidget::leaveEvent(event);
}

// Returns true once the press has become a drag. Positions are global, so the distance stays right
// even if the cell moves under the pointer, and it is the total since the press, not a step. After
// a press at x 100, a move to 101 returns false, 103 reports 3, and going back to 101 reports 1,
// because the threshold counts only until the drag starts. Vertical movement can start a drag too,
// but only x is reported.
bool FavoriteEmojiCell::trackDrag(const QPointF &globalPosition) {
    if (!pressPosition_) {
        return false;
    }
    const auto delta = globalPosition - *pressPosition_;
    if (!dragStarted_ && std::hypot(delta.x(), delta.y()) < kDragThreshold) {
        return false;
    }
    dragStarted_ = true;
    if (actions_.onDragChanged) {
        actions_.onDragChanged(delta.x());
    }
    return true;
}

void FavoriteEmojiCell::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        pressPosition_ = event->globalPosition();
        dragStarted_ = false;
    }
}

// Mouse tracking also delivers moves with no button held; `trackDrag` ignores them because
// `pressPosition_` is empty then.
void FavoriteEmojiCell::mouseMoveEvent(QMouseEvent *event) {
    (void)trackDrag(event->globalPosition());
}

void FavoriteEmojiCell::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !pressPosition_) {
        return;
    }
    // The press is cleared first, so the cell is ready for a new one when `onDragEnded` runs.
    // Without a drag the release reports nothing.
    pressPosition_.reset();
    if (dragStarted_) {
        dragStarted_ = false;
        if (actions_.onDragEnded) {
            actions_.onDragEnded();
        }
    }
}

// The press still reaches the button, so a plain click works as usual. Once `trackDrag` returns
// true, the button is raised and its moves are swallowed, or it would press itself down again
// while the pointer is over it. The release that ends a drag is swallowed too, so it does not
// count as a click and remove the emoji.
bool FavoriteEmojiCell::eventFilter(QObject *watched, QEvent *event) {
    if (watched == removeButton_) {
        // The drag wins over the remove button once the pointer moved 2 points.
        if (event->type() == QEvent::MouseButtonPress) {
            pressPosition_ = static_cast<QMouseEvent *>(event)->globalPosition();
            dragStarted_ = false;
        } else if (event->type() == QEvent::MouseMove && pressPosition_) {
            if (trackDrag(static_cast<QMouseEvent *>(event)->globalPosition())) {
                removeButton_->setDown(false);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && dragStarted_) {
            mouseReleaseEvent(static_cast<QMouseEvent *>(event));
            removeButton_->setDown(false);
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Without this, the next tracked move over the cell would measure from the old press
            // and start a drag with no button held.
            pressPosition_.reset();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FavoriteEmojiCell::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = KitColors::isDark(*this);
    const auto tile = tileRect();
    const auto radius = metrics_.cornerRadius;
    const auto face = KitColors::controlFace(dark);
    if (isDragging_) {
        const auto centre = tile.center();
        // This transform is not undone, so everything painted below is lifted too. At 1.08 a tile
        // of 50 becomes 54, 2 more on each side.
        painter.translate(centre);
        painter.scale(kLiftScale, kLiftScale);
        painter.translate(-centre);
        // The lift's own shadow: black 8 %, wide, 3 down.
        painter.setPen(Qt::NoPen);
        for (int step = 4; step >= 1; --step) {
            painter.setBrush(QColor(0, 0, 0, 7));
            painter.drawPath(roundedTilePath(
                tile.translated(0, 3).adjusted(-step, -step, step, step), radius + step));
        }
    }
    painter.setPen(Qt::NoPen);
    // Inset by 4 and moved 4 down, then grown by up to 4 in the loop: the largest layer is the
    // tile's own size, so the soft shadow shows only below it.
    const auto inner = tile.adjusted(4, 4, -4, -4).translated(0, 4);
    for (int step = 4; step >= 1; --step) {
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawPath(roundedTilePath(inner.adjusted(-step, -step, step, step), radius));
    }
    painter.setBrush(QColor(0, 0, 0, 10));
    painter.drawPath(roundedTilePath(tile.translated(0, 1), radius));
    painter.fillPath(roundedTilePath(tile, radius), face);
    QFont font = this->font();
    // The colour emoji font first, so the glyph is never drawn from a monochrome fallback.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    font.setPixelSize(static_cast<int>(metrics_.glyphSize));
    painter.setFont(font);
    painter.setPen(KitColors::primary(dark, 0.9));
    painter.drawText(tile, Qt::AlignCenter, glyph_);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(KitColors::primary(dark, 0.08), 1));
    // Inset by half the pen's width, so the rim stays inside the tile's edge.
    painter.drawPath(roundedTilePath(tile.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
}

} // namespace tavlo
