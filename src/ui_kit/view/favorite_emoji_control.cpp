/*
 * Draws the stored favorites as a row of tiles and turns gestures on the tiles back into store
 * calls. Changes to the stored list or to emoji availability lead to rebuild(), which reuses,
 * makes or drops cells and then calls layoutCells(), where tiles get their positions. A drag
 * changes only dragState_ and the positions derived from it; the store hears of it in
 * finishDrop(), after the glide or at once with reduced motion. Hover on the add button runs on
 * its own path, through eventFilter() and a delayed task to the tooltip.
 */
#include "ui_kit/view/favorite_emoji_control.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "catalog/emoji_catalog.h"
#include "foundation/user_defaults.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/skin_tone_preference.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/picker_animation_runner.h"
#include "search/search_providers.h"
#include "ui_kit/view/emoji_chooser_view.h"
#include "ui_kit/view/favorite_emoji_cell.h"
#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/tooltip_view.h"

namespace tavlo {

namespace {

constexpr int kRowSidePadding = 2;
constexpr int kRowTopPadding = 3;
constexpr double kDropResponse = 0.12;
// A damping ratio of 1 is critical damping: the tile settles in its slot without swinging past it.
constexpr double kDropDamping = 1.0;
// Shared by the tooltip and the add button's accessible description. The number is written out,
// while isFull() compares with the store's limit, so changing the limit means changing this text
// too.
const QString kMaximumText = QStringLiteral("Maximum of 30 favorites.");

// The add button's face: a plus on a soft rounded square.
class AddFavoriteButton : public QAbstractButton {
public:
    AddFavoriteButton(const FavoriteEmojiMetrics &metrics, QWidget *parent)
        : QAbstractButton(parent), metrics_(metrics) {
        const auto side = static_cast<int>(metrics.cellSize);
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
    }
    // Hover is passed in by the control, which watches the button's host instead of the button
    // itself.
    void setHovered(bool hovered) {
        hovered_ = hovered;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = KitColors::isDark(*this);
        // A disabled button keeps its resting fill under the pointer: 0.03 in the light
        // appearance, where an enabled one would go to 0.06.
        const bool active = hovered_ && isEnabled();
        const auto opacity = dark ? (active ? 0.10 : 0.06) : (active ? 0.06 : 0.03);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), metrics_.cornerRadius, metrics_.cornerRadius);
        painter.fillPath(shape, KitColors::primary(dark, opacity));
        painter.setPen(QPen(isEnabled() ? KitColors::secondaryText(dark)
                                        : KitColors::tertiaryText(dark),
                            1.6, Qt::SolidLine, Qt::RoundCap));
        const auto centre = QRectF(rect()).center();
        // Each arm reaches half the icon size from the centre. The round caps add half the pen
        // width, 0.8, at each end, so the plus is drawn 1.6 longer than addIconSize.
        const auto arm = metrics_.addIconSize / 2;
        painter.drawLine(centre + QPointF(-arm, 0), centre + QPointF(arm, 0));
        painter.drawLine(centre + QPointF(0, -arm), centre + QPointF(0, arm));
    }

private:
    FavoriteEmojiMetrics metrics_;
    bool hovered_ = false;
};

} // namespace

// Members are initialised in the order the header declares them, and later ones use earlier ones:
// row_ has to come before addHost_, and both metrics_ and addHost_ before addButton_.
FavoriteEmojiControl::FavoriteEmojiControl(Services services,
                                           FavoriteEmojiPresentation presentation,
                                           QWidget *parent)
    : QWidget(parent), services_(std::move(services)), presentation_(presentation),
      metrics_(FavoriteEmojiMetrics::of(presentation)), scroll_(new QScrollArea(this)),
      row_(new QWidget), addHost_(new QWidget(row_)),
      addButton_(new AddFavoriteButton(metrics_, addHost_)),
      tooltip_(new TooltipView(kMaximumText, TooltipSize::small, 280, this)),
      popover_(new QFrame(this, Qt::Popup)), slide_(new PickerAnimationRunner(this)) {
    const auto height = static_cast<int>(FavoriteEmojiMetrics::rowHeight(presentation));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutCells() sets the row's size itself; a resizable widget would be stretched to the
    // viewport instead.
    scroll_->setWidgetResizable(false);
    scroll_->setWidget(row_);
    scroll_->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which switches background filling on for the widget it is given.
    // That call also makes the scroll area the owner of row_, which was created without a parent.
    row_->setAutoFillBackground(false);
    scroll_->setAccessibleName(QStringLiteral("Favorite emoji"));
    layout->addWidget(scroll_);

    addHost_->setFixedSize(addButton_->size());
    addHost_->setAttribute(Qt::WA_Hover);
    // The filter sits on the host because the button is disabled when the row is full, which is
    // just when hover has to bring up the tooltip.
    addHost_->installEventFilter(this);
    connect(addButton_, &QAbstractButton::clicked, this, [this]() {
        if (!isFull()) {
            openChooser();
        }
    });
    tooltip_->hide();

    auto *popoverLayout = new QVBoxLayout(popover_);
    popoverLayout->setContentsMargins(0, 0, 0, 0);
    EmojiChooserView::Inputs inputs;
    // Read once, at construction. openChooser() later refreshes only which emojis are hidden or
    // excluded.
    inputs.catalogue = services_.catalog.allEmojis().value();
    inputs.search = services_.search;
    inputs.onSelect = [this](const Emoji &emoji) {
        services_.store.add(emoji, FavoriteEmojiMetrics::analyticsSource(presentation_));
        popover_->hide();
    };
    inputs.onDismiss = [this]() { popover_->hide(); };
    chooser_ = new EmojiChooserView({services_.defaults, services_.catalog, services_.glyphs,
                                     services_.motion, services_.mainQueue},
                                    std::move(inputs), popover_);
    popoverLayout->addWidget(chooser_);
    popover_->hide();

    // Subscribed after the widgets are made, because rebuild() uses the row, the add button and
    // the tooltip. The values passed to the observers are ignored; rebuild() reads both sources
    // afresh.
    favoritesConnection_ =
        services_.store.favorites().observe([this](const std::vector<Emoji> &) { rebuild(); });
    availabilityConnection_ =
        services_.catalog.availability().observe([this](const EmojiAvailability &) { rebuild(); });
    rebuild();
}

FavoriteEmojiControl::~FavoriteEmojiControl() = default;

QSize FavoriteEmojiControl::sizeHint() const {
    return {row_->width(), static_cast<int>(FavoriteEmojiMetrics::rowHeight(presentation_))};
}

// In stored order but without the favorites that cannot be drawn, so a position in this list can
// be lower than the stored index.
std::vector<FavoriteEmojiCell *> FavoriteEmojiControl::cells() const {
    std::vector<FavoriteEmojiCell *> result;
    for (const auto &[cell, index] : shown_) {
        result.push_back(cell);
    }
    return result;
}

// Counts stored favorites, drawn or not: with a limit of 30, a row of 28 tiles and 2 undrawn
// favorites is full.
bool FavoriteEmojiControl::isFull() const {
    return services_.store.favorites().value().size() >= FavoriteEmojiStore::kMaxFavorites;
}

bool FavoriteEmojiControl::reducesMotion() const { return services_.motion.reducesMotion(); }

double FavoriteEmojiControl::step() const { return FavoriteEmojiMetrics::dragStep(presentation_); }

bool FavoriteEmojiControl::isMaximumTooltipPresented() const { return tooltip_->isVisible(); }

bool FavoriteEmojiControl::isPickerPresented() const { return popover_->isVisible(); }

// Matches cells to favorites by emoji id. A cell that is still needed moves from cellsByID_ to
// kept, a missing one is created, and whatever remains in cellsByID_ after the loop is dropped.
// Reuse lets a cell keep its hover and press state when the list is reordered.
void FavoriteEmojiControl::rebuild() {
    const auto &favorites = services_.store.favorites().value();
    // Without a set of supported strings no favorite is filtered out.
    const auto &supported = services_.catalog.availability().value().supportedStrings;
    const auto skinTone = storedSkinTonePreference(services_.defaults);
    const auto source = FavoriteEmojiMetrics::analyticsSource(presentation_);
    std::map<std::string, FavoriteEmojiCell *> kept;
    shown_.clear();
    for (std::size_t i = 0; i < favorites.size(); ++i) {
        const auto &emoji = favorites[i];
        // Not drawn when the system cannot draw it, but it keeps its stored place and count.
        if (supported && !supported->contains(emoji.unicode)) {
            continue;
        }
        const auto glyph = QString::fromStdString(
            services_.catalog.displayUnicode(emoji, skinTone).value_or(std::string()));
        FavoriteEmojiCell *cell = nullptr;
        if (auto found = cellsByID_.find(emoji.id); found != cellsByID_.end()) {
            cell = found->second;
            cellsByID_.erase(found);
            cell->setGlyph(glyph);
        } else {
            cell = new FavoriteEmojiCell(emoji, glyph, metrics_, services_.mainQueue,
                                         &services_.motion, row_);
            // The callbacks hold the id and not an index, because a reused cell keeps its
            // callbacks while its place in the list changes.
            const auto id = emoji.id;
            cell->setActions(
                {[this, id, source]() { services_.store.remove(id, source); },
                 [this, id](double dx) {
                     // The stored index is looked up on each movement. If the favorite has left
                     // the list in the meantime, the movement is ignored.
                     const auto &list = services_.store.favorites().value();
                     const auto at = std::find_if(list.begin(), list.end(),
                                                  [&](const Emoji &e) { return e.id == id; });
                     if (at != list.end()) {
                         dragChanged(id, at - list.begin(), dx);
                     }
                 },
                 [this]() { dragEnded(); },
                 [this, id, source]() { services_.store.moveBy(id, -1, source); },
                 [this, id, source]() { services_.store.moveBy(id, +1, source); }});
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            cell->show();
        }
        kept.emplace(emoji.id, cell);
        // The stored index is kept next to the cell, since drag state and store count in stored
        // places, not drawn ones.
        shown_.emplace_back(cell, static_cast<long>(i));
    }
    for (auto &[id, cell] : cellsByID_) {
        // A removal can begin in the cell's own callback, with that cell still on the call stack,
        // so deletion waits for the event loop. Hiding takes the tile out of sight until then.
        cell->hide();
        cell->deleteLater();
    }
    cellsByID_ = std::move(kept);
    updateAddButton();
    layoutCells();
}

// Places each tile by its drawn position, while the drag offset is looked up by stored index. If
// stored favorite 1 is not drawn, favorite 2 has position 1 and leaves no gap.
void FavoriteEmojiControl::layoutCells() {
    const auto stepWidth = step();
    const int margin = FavoriteEmojiCell::kMargin;
    int position = 0;
    for (const auto &[cell, index] : shown_) {
        const auto offset = favoriteCellOffset(dragState_, index, stepWidth);
        // The cell is larger than its tile by the margin on each side, so the margin is taken off
        // to align the tile itself. With a step of 40, position 2 and no offset, the cell goes to
        // 2 + 80 - 5 = 77 and its tile starts at 82.
        const auto x = kRowSidePadding + position * stepWidth + offset - margin;
        cell->move(static_cast<int>(std::lround(x)), kRowTopPadding - margin);
        const bool dragged = dragState_ && dragState_->emojiID == cell->emoji().id;
        cell->setDragging(dragged);
        if (dragged) {
            // Keeps the lifted tile above the neighbours it passes over.
            cell->raise();
        }
        ++position;
    }
    // Position now equals the number of drawn tiles. The add button has no margin to take off:
    // after 3 tiles with a step of 40 it stands at 2 + 120 = 122.
    const auto addX = kRowSidePadding + position * stepWidth;
    addHost_->move(static_cast<int>(addX), kRowTopPadding);
    row_->resize(static_cast<int>(addX + metrics_.cellSize + kRowSidePadding),
                 static_cast<int>(FavoriteEmojiMetrics::rowHeight(presentation_)));
}

void FavoriteEmojiControl::dragChanged(const std::string &emojiID, long index,
                                       double translation) {
    // The first report for a tile starts a new state with origin and target both at its stored
    // index; for later reports of the same drag the index argument is ignored. A running glide is
    // stopped before its state is replaced.
    if (!dragState_ || dragState_->emojiID != emojiID) {
        slide_->stop();
        dragState_ = FavoriteEmojiDragState{emojiID, index, index, 0};
    }
    auto next = *dragState_;
    // The count is that of the stored list, undrawn favorites included, to match the stored
    // indices in the state.
    next.update(translation, static_cast<long>(services_.store.favorites().value().size()),
                step());
    dragState_ = next;
    layoutCells();
}

void FavoriteEmojiControl::dragEnded() {
    if (!dragState_) {
        return;
    }
    const auto emojiID = dragState_->emojiID;
    const auto target = dragState_->targetIndex;
    if (reducesMotion()) {
        finishDrop(emojiID, target);
        return;
    }
    // The dragged tile glides into its slot; the store moves it once it is there.
    const auto from = dragState_->translation;
    // The offset at which the tile sits exactly in its target slot. From origin 1 to target 3 with
    // a step of 40 this is 80; a tile released at 70 glides the last 10, passing 75 at t = 0.5.
    const auto to = static_cast<double>(target - dragState_->originIndex) * step();
    slide_->start(
        PickerAnimation::springOf(kDropResponse, kDropDamping),
        [this, emojiID, from, to](double t) {
            // Another tile's drag may have replaced the state since the glide began, so both
            // callbacks act only while the state still belongs to this emoji.
            if (dragState_ && dragState_->emojiID == emojiID) {
                dragState_->translation = from + (to - from) * t;
                layoutCells();
            }
        },
        [this, emojiID, target]() {
            if (dragState_ && dragState_->emojiID == emojiID) {
                finishDrop(emojiID, target);
            }
        });
}

// The id must not refer into dragState_, which is cleared before the id is used; dragEnded()
// passes copies for this reason.
void FavoriteEmojiControl::finishDrop(const std::string &emojiID, long target) {
    // Cleared before the store is told, so that a rebuild caused by the move does not apply the
    // old drag offsets to the new order.
    dragState_.reset();
    services_.store.move(emojiID, target, FavoriteEmojiMetrics::analyticsSource(presentation_));
    // A drop on the tile's own slot may change nothing in the store and cause no rebuild, so the
    // row is laid out here in either case.
    layoutCells();
}

void FavoriteEmojiControl::updateAddButton() {
    const bool full = isFull();
    addButton_->setEnabled(!full);
    addHost_->setAccessibleName(full ? QStringLiteral("Add favorite emoji, unavailable")
                                     : QStringLiteral("Add favorite emoji"));
    addButton_->setAccessibleName(addHost_->accessibleName());
    addButton_->setAccessibleDescription(full ? kMaximumText : QString());
    // Runs the hover logic again with the present state: if the row fills up under a resting
    // pointer the tooltip gets scheduled, and if a place becomes free it is hidden.
    addHoverChanged(isAddHovered_);
}

void FavoriteEmojiControl::addHoverChanged(bool hovered) {
    isAddHovered_ = hovered;
    // The cast holds because the constructor creates addButton_ as this class; the header knows
    // only the base type.
    static_cast<AddFavoriteButton *>(addButton_)->setHovered(hovered);
    // Cancelled on each call, so at most one tooltip is pending.
    tooltipTask_.cancel();
    if (!(hovered && isFull())) {
        tooltip_->hide();
        return;
    }
    tooltipTask_ = services_.mainQueue.postAfter(kTooltipDelay, [this]() {
        // The pointer or the list may have changed during the delay.
        if (!(isAddHovered_ && isFull())) {
            return;
        }
        // Resized before it is moved, since the position is worked out from the tooltip's width
        // and height.
        tooltip_->resize(tooltip_->sizeHint());
        const auto anchor = addHost_->mapTo(this, QPoint(addHost_->width() / 2, 0));
        const auto offset = FavoriteEmojiMetrics::maximumTooltipOffset(presentation_);
        // Centred on the button, with the scroll position included by mapTo(). Vertically, the
        // tooltip's centre lies the given offset away from the button's centre.
        tooltip_->move(anchor.x() - tooltip_->width() / 2,
                       static_cast<int>(kRowTopPadding + offset + metrics_.cellSize / 2 -
                                        tooltip_->height() / 2.0));
        tooltip_->show();
        tooltip_->raise();
    });
}

bool FavoriteEmojiControl::eventFilter(QObject *watched, QEvent *event) {
    if (watched == addHost_) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            // One entry can arrive both as Enter and as HoverEnter. Reacting only to a change of
            // state keeps the second event from restarting the delay.
            if (!isAddHovered_) {
                addHoverChanged(true);
            }
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            if (isAddHovered_) {
                addHoverChanged(false);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Hidden emojis, the cat-face setting and the present favorites are read at each opening, so
// changes since the last one are taken in.
void FavoriteEmojiControl::openChooser() {
    EmojiVisibility visibility;
    visibility.hidesCatFaceExpressions =
        services_.defaults.boolValue(kHideCatFaceExpressionsKey).value_or(false);
    for (const auto &id : services_.hiddenEmoji.hiddenIDs().value()) {
        visibility.hiddenEmojiIDs.insert(id);
    }
    chooser_->setVisibility(std::move(visibility));
    std::set<std::string, std::less<>> excluded;
    for (const auto &favorite : services_.store.favorites().value()) {
        excluded.insert(favorite.id);
    }
    chooser_->setExcludedEmojiIDs(std::move(excluded));
    // Sized first, because centring needs the final width. The popup is a window of its own and is
    // placed in global coordinates: with the button's centre at 500 and a width of 300, its left
    // edge is at 350.
    popover_->adjustSize();
    const auto below = addHost_->mapToGlobal(QPoint(addHost_->width() / 2, addHost_->height()));
    popover_->move(below.x() - popover_->width() / 2, below.y() + 4);
    popover_->show();
}

} // namespace tavlo
