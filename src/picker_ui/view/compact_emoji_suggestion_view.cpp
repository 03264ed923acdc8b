/*
 * Paints a horizontally scrolling strip of emoji cells with an expand button, and turns pointer,
 * wheel and accessibility input into focus, selection and expansion. Observers on the shared
 * picker state drive it: new suggestions rebuild the cells, a focus change scrolls the row, and
 * the reveal flags show or hide the name tooltip. Painting, hit testing and accessibility share
 * the same rectangle methods, so a cell is pressed where it is drawn. Separate runners animate the
 * scroll offset, the edge fades and the tooltip, while one repeating ticker moves the entering
 * cells. All of these write plain members and request a repaint, and paintEvent reads them.
 */
#include "picker_ui/view/compact_emoji_suggestion_view.h"

#include <QEvent>
#include <QHelpEvent>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "picker_ui/motion_preference.h"
#include "picker_ui/popover_panel.h"
#include "picker_ui/view/browser_colors.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/picker_animation_runner.h"
#include "ui_kit/view/tooltip_view.h"

namespace tavlo {

namespace {

constexpr double kTooltipGap = 8;
constexpr double kEntranceRise = 12;
constexpr int kTooltipMaxWidth = 280;
// The platform's default curve for scrolling a focused cell into the middle.
const PickerAnimation kFocusScroll = {PickerAnimation::Kind::timed, {}, TimingCurve::easeInOut(),
                                      0.35, 0};
// Damping just below 1 lets a cell overshoot slightly, so its progress can pass 1 before it
// settles.
const SpringCurve kEntranceSpring{0.15, 0.92};

// Takes the id of every result in rank order, not just the first few; any limit is up to the
// tracker that receives the list.
[[nodiscard]] std::vector<std::string> firstEmojiIDs(const std::vector<SearchResult> &results) {
    std::vector<std::string> ids;
    for (const auto &result : results) {
        ids.push_back(result.emoji.id);
    }
    return ids;
}

} // namespace

CompactEmojiSuggestionView::CompactEmojiSuggestionView(
    EmojiPickerState &state, Services services, QWidget *parent,
    std::shared_ptr<EmojiCellRevealTracker> revealTracker)
    : QWidget(parent), state_(state), services_(std::move(services)),
      tracker_(revealTracker ? std::move(revealTracker)
                             : std::make_shared<EmojiCellRevealTracker>(
                                   firstEmojiIDs(state.suggestions().value()))),
      pointer_(state) {
    // Without tracking, Qt sends move events only while a button is held, and hovering over a cell
    // would go unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    installPaintedItemsAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    // The runners and the tooltip must exist before the first rebuildCells and nameRevealDidChange
    // below, which use them without a null check. Being children of this widget, they are deleted
    // with it.
    scrollRunner_ = new PickerAnimationRunner(this);
    edgeRunner_ = new PickerAnimationRunner(this);
    tooltipRunner_ = new PickerAnimationRunner(this);
    tooltip_ = new TooltipView(QString(), TooltipSize::small, kTooltipMaxWidth, this);
    tooltip_->setAnimatesTextChanges(!reducesMotion());
    tooltip_->hide();

    connections_.push_back(state_.suggestions().observe([this](const auto &) { rebuildCells(); }));
    connections_.push_back(state_.focusedCell().observe([this](const auto &) { focusDidChange(); }));
    connections_.push_back(state_.filterText().observe([this](const auto &) { filterTextDidChange(); }));
    connections_.push_back(state_.placementSide().observe([this](const auto &) {
        layoutTooltip();
        update();
    }));
    connections_.push_back(
        state_.isNameRevealedByOption().observe([this](bool) { nameRevealDidChange(); }));
    connections_.push_back(
        state_.isNameRevealedByHover().observe([this](bool) { nameRevealDidChange(); }));
    connections_.push_back(state_.emojiMenu().observe([this](const auto &) { nameRevealDidChange(); }));
    // Brings the view in line with the state as it stands now. The focused position is recorded
    // without scrolling, so focusDidChange has something to compare the next change with.
    rebuildCells();
    lastFocusedPosition_ = focusedPosition();
    nameRevealDidChange();
}

CompactEmojiSuggestionView::~CompactEmojiSuggestionView() = default;

// Asked anew for each animation, so a changed preference applies from the next one on. The
// tooltip's text animation is the exception: it is set once in the constructor.
bool CompactEmojiSuggestionView::reducesMotion() const { return services_.motion.reducesMotion(); }

// A new width changes how much of the row is visible, so the edge fades are worked out again even
// though the scroll offset stays the same.
void CompactEmojiSuggestionView::setCapsuleWidth(std::optional<double> width) {
    if (capsuleWidth_ != width) {
        capsuleWidth_ = width;
        updateEdges();
        update();
    }
}

void CompactEmojiSuggestionView::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    update();
}

double CompactEmojiSuggestionView::stripWidth() const {
    return capsuleWidth_.value_or(PopoverPanel::capsuleWidth(state_.suggestions().value().size()));
}

// The strip takes 60 of the view's 96 points and leaves 36 for the tooltip. With the picker above
// the caret it spans y 36 to 96, otherwise 0 to 60.
QRectF CompactEmojiSuggestionView::stripRect() const {
    const auto above = state_.placementSide().value() == PickerPlacementSide::above;
    return {0, above ? kFrameHeight - kStripHeight : 0.0, stripWidth(), double(kStripHeight)};
}

double CompactEmojiSuggestionView::rowWidth() const {
    return std::max(0.0, stripWidth() - kTrailingWidth);
}

// Five cells need 2 * 8 + 5 * 44 + 4 * 6 = 260 points. In a strip 270 wide the row shows 229 of
// them, so it can scroll by 31. The empty case returns early because the formula would count minus
// one gap.
double CompactEmojiSuggestionView::contentWidth() const {
    const auto n = static_cast<double>(cells_.size());
    if (n == 0) {
        return 0;
    }
    return 2 * kRowPadding + kCellSize * n + kCellSpacing * (n - 1);
}

// Cells repeat every 50 points. Position 2 starts at x 108 when unscrolled and at 77 after
// scrolling by 31. The result is not clipped to the row, so it can lie outside the strip or under
// the expand button.
QRectF CompactEmojiSuggestionView::cellRect(int position) const {
    const auto strip = stripRect();
    const auto x = strip.left() + kRowPadding + position * (kCellSize + kCellSpacing) - scrollOffset_;
    return {x, strip.center().y() - kCellSize / 2.0, double(kCellSize), double(kCellSize)};
}

QRectF CompactEmojiSuggestionView::expandButtonRect() const {
    const auto strip = stripRect();
    return {strip.right() - 6 - 32, strip.center().y() - 22, 32, 44};
}

// The width is at least 270 even when the capsule is narrower, and the height includes the
// tooltip's share.
QSize CompactEmojiSuggestionView::sizeHint() const {
    return {static_cast<int>(std::ceil(std::max(stripWidth(), 270.0))), kFrameHeight};
}

// Falls back to 0 when nothing is focused, when the focus lies in a section, or when the emoji is
// not suggested, so 0 does not prove that a cell exists. The search covers all suggestions, not
// only the 30 that get cells, so the result can also lie past the end of cells_.
int CompactEmojiSuggestionView::focusedPosition() const {
    const auto &focused = state_.focusedCell().value();
    if (!focused || focused->sectionID) {
        return 0;
    }
    const auto &suggestions = state_.suggestions().value();
    for (std::size_t index = 0; index < suggestions.size(); ++index) {
        if (suggestions[index].emoji.id == focused->emojiID) {
            return static_cast<int>(index);
        }
    }
    return 0;
}

// An empty filter with no suggestions is not a failed search; the row then stays blank.
bool CompactEmojiSuggestionView::showsNoResults() const {
    return state_.suggestions().value().empty() && !state_.filterText().value().empty();
}

int CompactEmojiSuggestionView::enteringCellCount() const {
    return static_cast<int>(std::count_if(cells_.begin(), cells_.end(),
                                          [](const Cell &cell) { return cell.appeared < 1; }));
}

// Matches old and new cells by result id. A cell that stays is copied with its entrance progress,
// so typing that only reorders the row does not replay its animation. Only results without a cell
// are offered to the tracker, which decides whether they enter animated or appear in place at
// once.
void CompactEmojiSuggestionView::rebuildCells() {
    const auto &suggestions = state_.suggestions().value();
    std::vector<Cell> rebuilt;
    const auto count = std::min<std::size_t>(suggestions.size(), kMaxCells);
    auto anyEntering = false;
    for (std::size_t position = 0; position < count; ++position) {
        const auto &result = suggestions[position];
        const auto existing = std::find_if(cells_.begin(), cells_.end(), [&](const Cell &cell) {
            return cell.result.id == result.id;
        });
        if (existing != cells_.end()) {
            rebuilt.push_back(*existing);
            continue;
        }
        Cell cell{result, false, 0, 1};
        if (tracker_->claim(result.emoji.id, reducesMotion())) {
            cell.entering = true;
            cell.appeared = 0;
            // The delay grows with the position: the cell at 0 starts at once and the one at 3
            // waits three steps.
            cell.delaySeconds = static_cast<double>(position) * EmojiCellRevealTracker::kCascadeStepSeconds;
            anyEntering = true;
        }
        rebuilt.push_back(std::move(cell));
    }
    cells_ = std::move(rebuilt);
    if (anyEntering) {
        for (auto &cell : cells_) {
            if (cell.entering && cell.appeared == 0) {
                cell.appeared = 0;
            }
        }
        entranceClock_.start();
        if (!entranceTicker_) {
            // The ticker is only a heartbeat: its value is ignored and it loops until tickEntrance
            // stops it. Progress comes from entranceClock_, so late or dropped frames do not slow
            // the entrance.
            auto *ticker = new QVariantAnimation(this);
            ticker->setStartValue(0.0);
            ticker->setEndValue(1.0);
            ticker->setDuration(1000);
            ticker->setLoopCount(-1);
            connect(ticker, &QVariantAnimation::valueChanged, this, [this] { tickEntrance(); });
            entranceTicker_ = ticker;
            ticker->start();
        }
    }
    // A shorter list may end before the old offset. The inner max keeps the upper bound from going
    // negative when all cells fit, since std::clamp requires its bounds in order.
    scrollOffset_ = std::clamp(scrollOffset_, 0.0, std::max(0.0, contentWidth() - rowWidth()));
    updateEdges();
    update();
}

void CompactEmojiSuggestionView::tickEntrance() {
    const auto elapsed = entranceClock_.elapsed() / 1000.0;
    auto running = false;
    for (auto &cell : cells_) {
        if (!cell.entering) {
            continue;
        }
        // Negative while the cell still waits for its turn in the cascade. It then stays hidden
        // but counts as running, which keeps the ticker alive.
        const auto t = elapsed - cell.delaySeconds;
        const auto settle = kEntranceSpring.settlingSeconds();
        if (t >= settle) {
            cell.appeared = 1;
            cell.entering = false;
        } else {
            cell.appeared = t <= 0 ? 0 : kEntranceSpring.value(t);
            running = true;
        }
    }
    if (!running && entranceTicker_) {
        entranceTicker_->stop();
        // This runs inside the ticker's own signal, so deleting it directly would destroy the
        // sender in the middle of its call. Clearing the pointer at once lets the next
        // rebuildCells create a new ticker without waiting for the deferred deletion.
        entranceTicker_->deleteLater();
        entranceTicker_.clear();
    }
    update();
}

void CompactEmojiSuggestionView::focusDidChange() {
    const auto position = focusedPosition();
    if (lastFocusedPosition_ == position) {
        update();
        return;
    }
    lastFocusedPosition_ = position;
    // Also skips suggestions beyond the last cell, and an empty strip, where focusedPosition still
    // returns 0.
    if (position < static_cast<int>(cells_.size())) {
        // The cell's centre minus half the visible row. With 229 points visible, position 5 gives
        // 8 + 250 + 22 - 114.5 = 165.5. Position 0 gives -84.5, which scrollTo turns into 0, so
        // cells near an end stop short of the middle.
        const auto target = kRowPadding + position * (kCellSize + kCellSpacing) + kCellSize / 2.0 -
                            rowWidth() / 2;
        scrollTo(target, true);
    }
    nameRevealDidChange();
    update();
}

void CompactEmojiSuggestionView::scrollTo(double offset, bool animated) {
    const auto target = std::clamp(offset, 0.0, std::max(0.0, contentWidth() - rowWidth()));
    if (!animated) {
        // A running scroll would otherwise overwrite this offset on its next step, for example
        // when the wheel turns during a focus scroll.
        scrollRunner_->stop();
        scrollOffset_ = target;
        updateEdges();
        update();
        return;
    }
    // Start and target are captured by value, so a new scroll continues from where the row stands
    // now.
    const auto start = scrollOffset_;
    scrollRunner_->start(kFocusScroll, [this, start, target](double progress) {
        scrollOffset_ = start + (target - start) * progress;
        updateEdges();
        update();
    });
}

void CompactEmojiSuggestionView::updateEdges() {
    // The edge flags change only when content starts or stops hiding beyond an end.
    const auto leading = scrollOffset_ > 1;
    // Both ends allow one point of slack, so rounding does not switch a fade on. With 260 points
    // of content and 229 visible, the trailing fade is on below offset 30 and off at the maximum
    // of 31.
    const auto trailing = contentWidth() - 1 > rowWidth() + scrollOffset_;
    if (leading == leadingFade_ && trailing == trailingFade_) {
        return;
    }
    leadingFade_ = leading;
    trailingFade_ = trailing;
    // Starting from the current amounts lets a fade that is reversed halfway turn back without a
    // jump.
    const auto fromLeading = leadingFadeAmount_;
    const auto fromTrailing = trailingFadeAmount_;
    const auto toLeading = leading ? 1.0 : 0.0;
    const auto toTrailing = trailing ? 1.0 : 0.0;
    const auto animation = isVisible() ? PickerAnimation::easeOut(reducesMotion() ? 0.08 : 0.16)
                                       : PickerAnimation::instant();
    edgeRunner_->start(animation, [=, this](double t) {
        leadingFadeAmount_ = fromLeading + (toLeading - fromLeading) * t;
        trailingFadeAmount_ = fromTrailing + (toTrailing - fromTrailing) * t;
        update();
    });
}

// Changed text can put other cells under a resting cursor without any mouse event, so the position
// is read from the global cursor and reported by hand.
void CompactEmojiSuggestionView::filterTextDidChange() {
    pointer_.filterTextChanged();
    const auto local = mapFromGlobal(QCursor::pos());
    if (rect().contains(local)) {
        reportPointer(local);
    }
}

void CompactEmojiSuggestionView::nameRevealDidChange() {
    const auto focused = state_.focusedEmoji();
    const auto shows = state_.isNameRevealed() && focused.has_value();
    if (shows) {
        const auto label = QString::fromStdString(focused->label);
        tooltip_->setText(label);
        tooltip_->setAccessibilityLabel(QStringLiteral("Selected emoji: ") + label);
    }
    // Placed before the animation is chosen, because the position read below as base is where the
    // tooltip rests once it has finished moving.
    layoutTooltip();
    // Nothing to do if the tooltip is already fully shown or already hidden. The opacity matters
    // because a tooltip that is fading out is still visible; returning then would let the fade
    // finish and hide a name that should show.
    if (shows == tooltip_->isVisible() && (!shows || tooltip_->opacity() >= 1)) {
        return;
    }
    // No transition while the action menu covers the strip's neighbourhood.
    const auto instant = state_.isShowingEmojiMenu();
    const auto animation = instant ? PickerAnimation::instant()
                           : reducesMotion() ? PickerAnimation::easeOut(0.08)
                                             : PickerAnimation::springOf(0.18, 0.77);
    const auto below = state_.placementSide().value() == PickerPlacementSide::below;
    const auto base = tooltip_->pos();
    // The tooltip slides out from the strip's side: below the strip it starts 5 points higher,
    // above it 5 points lower. At progress 0.4 below the strip it is still 3 points above its
    // resting place. Hiding runs the same path backwards.
    const auto slide = (instant || reducesMotion()) ? 0.0 : (below ? -5.0 : 5.0);
    if (shows) {
        // Made transparent before it is shown, so no frame appears at the opacity left from last
        // time.
        tooltip_->setOpacity(0);
        tooltip_->show();
        // The listener is told before the fade-in starts, but on hiding only after the fade-out
        // has ended, so the tooltip counts as present for the whole of both animations.
        if (onTooltipChange_) {
            onTooltipChange_();
        }
        tooltipRunner_->start(animation, [this, base, slide](double progress) {
            // A spring can pass 1, so the opacity is clamped, while the position is left free to
            // overshoot.
            tooltip_->setOpacity(std::clamp(progress, 0.0, 1.0));
            tooltip_->move(base.x(), static_cast<int>(std::lround(base.y() + slide * (1 - progress))));
        });
    } else {
        tooltipRunner_->start(
            animation,
            [this, base, slide](double progress) {
                tooltip_->setOpacity(std::clamp(1 - progress, 0.0, 1.0));
                tooltip_->move(base.x(), static_cast<int>(std::lround(base.y() + slide * progress)));
            },
            [this, base] {
                tooltip_->hide();
                // Undoes the slide while the tooltip is hidden, so the next showing does not start
                // from a shifted position.
                tooltip_->move(base);
                if (onTooltipChange_) {
                    onTooltipChange_();
                }
            });
    }
}

void CompactEmojiSuggestionView::layoutTooltip() {
    const auto size = tooltip_->sizeHint();
    tooltip_->resize(size);
    const auto strip = stripRect();
    const auto below = state_.placementSide().value() == PickerPlacementSide::below;
    const auto y = below ? strip.bottom() + kTooltipGap : strip.top() - kTooltipGap - size.height();
    // A running animation moves the tooltip from its own captured base, and a move from here would
    // fight with it. The size is still updated.
    if (!tooltipRunner_->isRunning()) {
        tooltip_->move(0, static_cast<int>(std::lround(y)));
    }
}

void CompactEmojiSuggestionView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutTooltip();
}

std::optional<int> CompactEmojiSuggestionView::cellAt(QPointF point) const {
    const auto strip = stripRect();
    // Cells scrolled past the row's end lie under the divider and the button and must not be hit
    // there. In a strip 270 wide, x from 229 on belongs to no cell.
    if (!strip.contains(point) || point.x() >= strip.left() + rowWidth()) {
        return std::nullopt;
    }
    for (int position = 0; position < static_cast<int>(cells_.size()); ++position) {
        if (cellRect(position).contains(point)) {
            return position;
        }
    }
    // The paddings and the 6-point gaps between cells belong to no cell either.
    return std::nullopt;
}

void CompactEmojiSuggestionView::reportPointer(QPointF point) {
    const auto cell = cellAt(point);
    std::optional<std::string> emojiID;
    if (cell) {
        emojiID = cells_[static_cast<std::size_t>(*cell)].result.emoji.id;
    }
    pointer_.moved({point.x(), point.y()}, emojiID);
}

void CompactEmojiSuggestionView::mouseMoveEvent(QMouseEvent *event) {
    reportPointer(event->position());
    QWidget::mouseMoveEvent(event);
}

void CompactEmojiSuggestionView::leaveEvent(QEvent *event) {
    pointer_.left();
    QWidget::leaveEvent(event);
}

// A press only remembers its target. The action follows on release over the same target, so
// dragging away cancels it.
void CompactEmojiSuggestionView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressedCell_ = cellAt(event->position());
    pressedButton_ = expandButtonRect().contains(event->position());
    event->accept();
}

void CompactEmojiSuggestionView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const auto cell = cellAt(event->position());
    // The first test is needed because two empty optionals compare equal: a press and release that
    // both miss the cells would otherwise dereference an empty value.
    if (pressedCell_ && cell == pressedCell_) {
        select(*cell);
    } else if (pressedButton_ && expandButtonRect().contains(event->position()) && onExpand_) {
        onExpand_();
    }
    pressedCell_.reset();
    pressedButton_ = false;
    event->accept();
}

// The position must be a valid index into cells_. Both callers ensure this, one through cellAt and
// the other by a range check.
void CompactEmojiSuggestionView::select(int position) {
    // A copy: selecting may end the session and rebuild or release this view's cells.
    const auto emoji = cells_[static_cast<std::size_t>(position)].result.emoji;
    (void)state_.focus(emoji.id, std::nullopt);
    // The focus was set first, without a section, which is the form focusedPosition looks for. Its
    // result is ignored, so the emoji is handed on either way.
    if (onSelect_) {
        onSelect_(emoji);
    }
}

// The order is a contract with pressAccessibleItem: the cells come first and the expand button
// last, so with five cells index 5 is the button. Cells scrolled out of view are listed too, with
// rectangles outside the row.
std::vector<AccessiblePaintedItems::Item> CompactEmojiSuggestionView::accessibleItems() const {
    std::vector<Item> items;
    const auto focused = focusedPosition();
    for (int position = 0; position < static_cast<int>(cells_.size()); ++position) {
        items.push_back({QString::fromStdString(cells_[static_cast<std::size_t>(position)].result.emoji.label),
                         cellRect(position).toAlignedRect(), QAccessible::Button, true,
                         position == focused});
    }
    items.push_back({tr("Show all emoji"), expandButtonRect().toAlignedRect(), QAccessible::Button,
                     true, false});
    return items;
}

void CompactEmojiSuggestionView::pressAccessibleItem(int index) {
    if (index >= 0 && index < static_cast<int>(cells_.size())) {
        select(index);
    } else if (index == static_cast<int>(cells_.size()) && onExpand_) {
        onExpand_();
    }
}

void CompactEmojiSuggestionView::wheelEvent(QWheelEvent *event) {
    // Touchpads may report exact pixels. Otherwise the angle is used, where a usual wheel notch of
    // 120 becomes 30 points.
    const auto delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // A plain vertical wheel scrolls the row as well, since the vertical part is used when there
    // is no horizontal one.
    const auto amount = delta.x() != 0 ? delta.x() : delta.y();
    scrollTo(scrollOffset_ - amount, false);
    // The cells have moved under a resting pointer, so the one now beneath it must be reported.
    reportPointer(event->position());
    event->accept();
}

// The button is painted, not a widget, so its tooltip is chosen by position, and an open one is
// hidden when the request comes from elsewhere in the view.
bool CompactEmojiSuggestionView::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (expandButtonRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), tr("Show all emoji"), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void CompactEmojiSuggestionView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto strip = stripRect();
    const auto dark = BrowserColors::isDark(*this);
    QPainterPath capsule;
    capsule.addRoundedRect(strip, kStripHeight / 2.0, kStripHeight / 2.0);
    if (drawsBackground_) {
        painter.fillPath(capsule, BrowserColors::materialFill(dark));
    }
    painter.save();
    // Keeps cells and fades from spilling over the capsule's round ends.
    painter.setClipPath(capsule);
    const QRectF row(strip.left(), strip.top(), rowWidth(), strip.height());
    if (!cells_.empty()) {
        paintRow(painter, row);
    } else if (showsNoResults()) {
        paintNoResults(painter, row);
    }
    paintTrailing(painter, strip);
    painter.restore();
}

// Draws the cells into a separate transparent image first. The edge mask lowers the alpha of
// everything already painted, so applied directly to the widget it would also cut into the
// background.
void CompactEmojiSuggestionView::paintRow(QPainter &painter, const QRectF &row) {
    const auto ratio = devicePixelRatioF();
    // Sized in device pixels and rounded up: a row of 229 points at ratio 1.5 needs 344 pixels.
    // Setting the ratio on the image lets the drawing below keep using points.
    QImage layer(QSize(static_cast<int>(std::ceil(row.width() * ratio)),
                       static_cast<int>(std::ceil(row.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter cellsPainter(&layer);
        cellsPainter.setRenderHint(QPainter::Antialiasing);
        cellsPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Maps view coordinates to the image, so cellRect can be used unchanged even when the
        // strip starts at y 36.
        cellsPainter.translate(-row.left(), -row.top());
        const auto dark = BrowserColors::isDark(*this);
        const auto focused = focusedPosition();
        const auto side = EmojiGlyphCache::boxSize(kGlyphPixelSize);
        for (int position = 0; position < static_cast<int>(cells_.size()); ++position) {
            const auto rect = cellRect(position);
            if (rect.right() < row.left() || rect.left() > row.right()) {
                continue;
            }
            const auto &cell = cells_[static_cast<std::size_t>(position)];
            const auto appeared = std::clamp(cell.appeared, 0.0, 1.0);
            // A cell at 0.25 is drawn 9 points low. During overshoot the lift turns slightly
            // negative and the cell rises just above its place.
            const auto lift = (1 - cell.appeared) * kEntranceRise;
            cellsPainter.setOpacity(appeared);
            if (position == focused) {
                cellsPainter.setPen(Qt::NoPen);
                cellsPainter.setBrush(BrowserColors::focusFill(dark));
                cellsPainter.drawEllipse(rect.translated(0, lift));
            }
            // Without a displayText function the plain emoji is drawn. If the function returns
            // nothing, the cell stays empty but keeps its place and can still be pressed.
            const auto text = services_.displayText ? services_.displayText(cell.result.emoji)
                                                    : std::optional<std::string>(cell.result.emoji.unicode);
            if (text) {
                const auto glyph = services_.glyphs.glyph(*text, kGlyphPixelSize, ratio);
                if (!glyph.isNull()) {
                    const QPointF origin(rect.center().x() - side / 2.0,
                                         rect.center().y() - side / 2.0 + lift);
                    cellsPainter.drawPixmap(origin, glyph);
                }
            }
        }
        // Otherwise the opacity of the last cell drawn would carry over into the mask.
        cellsPainter.setOpacity(1);
        // The ends fade only while content hides beyond them.
        cellsPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(row.left(), 0, row.right(), 0);
        // The gradient takes fractions of the row's width: 28 of 229 points is about 0.12, so the
        // row is fully opaque from 0.12 to 0.88.
        const auto fade = kEdgeFadeWidth / std::max(1.0, row.width());
        const auto endColour = [](double amount) {
            // Only alpha counts in this composition mode. Amount 0 gives 255 and keeps the end, 1
            // gives 0 and erases it, and 0.5 gives 128.
            return QColor(255, 255, 255, static_cast<int>(std::lround(255 * (1 - amount))));
        };
        mask.setColorAt(0, endColour(std::clamp(leadingFadeAmount_, 0.0, 1.0)));
        mask.setColorAt(fade, Qt::white);
        mask.setColorAt(1 - fade, Qt::white);
        mask.setColorAt(1, endColour(std::clamp(trailingFadeAmount_, 0.0, 1.0)));
        cellsPainter.fillRect(row, mask);
    }
    painter.drawImage(row.topLeft(), layer);
}

void CompactEmojiSuggestionView::paintNoResults(QPainter &painter, const QRectF &row) {
    const auto dark = BrowserColors::isDark(*this);
    auto font = this->font();
    font.setPixelSize(11);
    painter.setFont(font);
    const auto text = tr("No emojis found");
    const auto textWidth = painter.fontMetrics().horizontalAdvance(text);
    const auto iconSize = 11.0;
    const auto total = iconSize + 4 + textWidth;
    // Centres icon and text together but keeps 12 points free on the left. In a row of 120 points
    // with 90 points of text the total is 105, so centring would give 7.5 and 12 is used.
    const auto left = row.left() + std::max(12.0, (row.width() - total) / 2);
    const auto colour = BrowserColors::secondaryText(dark);
    painter.setPen(QPen(colour, 1.4));
    painter.setBrush(Qt::NoBrush);
    // The lens fills the upper left 72 % of the icon's square, and the handle runs from its edge
    // to the lower right corner.
    const QRectF lens(left, row.center().y() - iconSize / 2, iconSize * 0.72, iconSize * 0.72);
    painter.drawEllipse(lens);
    painter.drawLine(QPointF(lens.right() - 1, lens.bottom() - 1),
                     QPointF(left + iconSize, row.center().y() + iconSize / 2));
    painter.drawText(QRectF(left + iconSize + 4, row.top(), textWidth + 2, row.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
}

void CompactEmojiSuggestionView::paintTrailing(QPainter &painter, const QRectF &strip) {
    const auto dark = BrowserColors::isDark(*this);
    // Divider and button fill the 41 trailing points exactly: 2 of space, 1 for the line, 32 for
    // the button and 6 to the edge. A change to one of these must be matched in kTrailingWidth and
    // expandButtonRect.
    const auto dividerX = strip.left() + rowWidth() + 2;
    painter.fillRect(QRectF(dividerX, strip.center().y() - 14, 1, 28),
                     dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30));
    // A chevron in the caption size at semibold weight; on the dark fill the light text colour,
    // since black at half opacity cannot be read there.
    const auto button = expandButtonRect();
    const auto centre = button.center();
    painter.setPen(QPen(dark ? BrowserColors::primaryText(true) : BrowserColors::primaryText(false),
                        1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath chevron;
    chevron.moveTo(centre.x() - 4.5, centre.y() - 2.25);
    chevron.lineTo(centre.x(), centre.y() + 2.25);
    chevron.lineTo(centre.x() + 4.5, centre.y() - 2.25);
    painter.drawPath(chevron);
}

} // namespace tavlo
