/*
 * Draws a scrollable grid of emoji from the sections held in the picker state, and turns pointer,
 * wheel and accessibility input back into cells of that state. A change of sections or columns
 * runs through `rebuildLayout`, which recomputes the geometry, the focused index and the scroll
 * range in that order, since the range is read from the new geometry. The hidden vertical scroll
 * bar holds the scroll offset that painting, hit testing and accessibility share. Cells are named
 * outside by section and emoji identifiers and inside by layout indices; `indexOf` and `cellOf`
 * convert between the two, and an index holds only until the sections change.
 */
#include "picker_ui/view/expanded_emoji_grid_view.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "picker_ui/expanded_emoji_section_title.h"
#include "picker_ui/view/browser_colors.h"
#include "picker_ui/view/emoji_glyph_cache.h"

namespace tavlo {

namespace {

constexpr int kHeaderPixelSize = 11;
constexpr int kHeadlinePixelSize = 13;
constexpr int kGridCaptionPixelSize = 11;
constexpr int kSymbolPixelSize = 22;
constexpr double kMessageSpacing = 8;
constexpr double kMessagePadding = 24;

QFont gridPixelFont(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font(base);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Converts content coordinates to viewport coordinates. Only y shifts, as the grid scrolls
// vertically: a cell at y 480 with an offset of 400 is drawn at 80.
QRectF toQt(const ExpandedEmojiGridLayout::Rect &rect, double offset) {
    return {rect.x, rect.y - offset, rect.width, rect.height};
}

} // namespace

ExpandedEmojiGridView::ExpandedEmojiGridView(EmojiPickerState &state,
                                             ExpandedEmojiInteractionState &interaction,
                                             EmojiGlyphCache &glyphs, DisplayText displayText,
                                             QWidget *parent)
    : QAbstractScrollArea(parent), state_(state), interaction_(interaction), glyphs_(glyphs),
      displayText_(std::move(displayText)),
      emptySearchDescription_(QStringLiteral("Revise or delete the search in the app where "
                                             "you\u2019re typing.")) {
    setFrameShape(QFrame::NoFrame);
    // Hiding the bars leaves them working: the vertical one still stores the offset, clamps it to
    // the range and triggers `scrollContentsBy`.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the area nor its viewport takes keyboard focus on a click, so typing stays where it
    // was; the focus circle follows the picker state instead.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held, and hovering would never
    // reach `mouseMoveEvent`.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    installPaintedItemsAccessibility();
    // A wheel notch scrolls three steps: one 48-pt row of the grid.
    verticalScrollBar()->setSingleStep(16);

    sectionsConnection_ = state_.expandedSections().observe([this](const auto &) {
        rebuildLayout();
    });
    // The index is looked up once per change of focus, so painting compares indices rather than
    // searching the sections for every cell.
    focusConnection_ = state_.focusedCell().observe([this](const auto &cell) {
        focusedIndex_ = cell ? indexOf(*cell) : std::nullopt;
        viewport()->update();
    });
    // The no-results message quotes the filter text, so it has to be repainted even when the
    // sections stay empty from one search to the next.
    filterConnection_ = state_.filterText().observe([this](const auto &) { viewport()->update(); });
    columnsConnection_ = state_.gridColumns().observe([this](int) { rebuildLayout(); });
    // Builds the geometry from the state's current values, so that the view does not depend on a
    // first change being reported.
    rebuildLayout();
}

ExpandedEmojiGridView::~ExpandedEmojiGridView() = default;

void ExpandedEmojiGridView::setEmptySearchDescription(QString text) {
    emptySearchDescription_ = std::move(text);
    viewport()->update();
}

// Takes only the number of results per section into the layout; the emoji themselves are read from
// the state when needed. The focused index is recomputed even if the focused cell is the same,
// because that cell may now sit at another position.
void ExpandedEmojiGridView::rebuildLayout() {
    std::vector<std::size_t> counts;
    for (const auto &section : state_.expandedSections().value()) {
        counts.push_back(section.results.size());
    }
    ExpandedEmojiGridLayout::Metrics metrics;
    // A column count of one or less selects six columns: 0 is raised to 1 and then becomes 6,
    // while 8 stays 8.
    metrics.columns = std::max(1, state_.gridColumns().value());
    if (metrics.columns == 1) {
        metrics.columns = 6;
    }
    layout_ = ExpandedEmojiGridLayout(counts, metrics);
    const auto focused = state_.focusedCell().value();
    focusedIndex_ = focused ? indexOf(*focused) : std::nullopt;
    updateScrollRange();
    viewport()->update();
}

void ExpandedEmojiGridView::updateScrollRange() {
    auto *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The bar counts whole pixels, so the maximum is rounded up to keep the last fraction
    // reachable: 100.4 gives a range of 0 to 101.
    bar->setRange(0, static_cast<int>(std::ceil(maximumScrollOffset())));
}

// Without sections the no-results message is shown, which does not scroll, so the maximum is 0
// whatever the layout would answer.
double ExpandedEmojiGridView::maximumScrollOffset() const {
    if (state_.expandedSections().value().empty()) {
        return 0;
    }
    return layout_.maximumScrollOffset(viewport()->height());
}

int ExpandedEmojiGridView::scrollOffset() const { return verticalScrollBar()->value(); }

void ExpandedEmojiGridView::setScrollOffset(double offset) {
    // Rounds to the nearest pixel; the scroll bar clamps a value outside its range. A changed
    // value leads to `scrollContentsBy`, which repaints and updates the hovered cell.
    verticalScrollBar()->setValue(static_cast<int>(std::lround(offset)));
}

// Returns null for an index outside the current sections. The pointer refers into the state's own
// list, so it must not be kept across a call that may replace the sections.
const Emoji *ExpandedEmojiGridView::emojiAt(ExpandedEmojiGridLayout::CellIndex index) const {
    const auto &sections = state_.expandedSections().value();
    if (index.section >= sections.size() || index.item >= sections[index.section].results.size()) {
        return nullptr;
    }
    return &sections[index.section].results[index.item].emoji;
}

std::optional<ExpandedEmojiGridLayout::CellIndex>
ExpandedEmojiGridView::indexOf(const EmojiPickerState::Cell &cell) const {
    const auto &sections = state_.expandedSections().value();
    for (std::size_t section = 0; section < sections.size(); ++section) {
        // A cell without a section identifier matches nothing. The section has to agree as well as
        // the emoji, so the same emoji listed in two sections remains two distinct cells.
        if (!cell.sectionID || sections[section].id != *cell.sectionID) {
            continue;
        }
        const auto &results = sections[section].results;
        for (std::size_t item = 0; item < results.size(); ++item) {
            if (results[item].emoji.id == cell.emojiID) {
                return ExpandedEmojiGridLayout::CellIndex{section, item};
            }
        }
    }
    return std::nullopt;
}

// Does no bounds check: callers first make sure that `emojiAt` returns an emoji for the index.
EmojiPickerState::Cell
ExpandedEmojiGridView::cellOf(ExpandedEmojiGridLayout::CellIndex index) const {
    const auto &section = state_.expandedSections().value()[index.section];
    return {section.id, section.results[index.item].emoji.id};
}

std::optional<ExpandedEmojiGridLayout::Rect>
ExpandedEmojiGridView::cellRect(const EmojiPickerState::Cell &cell) const {
    const auto index = indexOf(cell);
    return index ? layout_.cellRect(*index) : std::nullopt;
}

std::optional<EmojiPickerState::Cell> ExpandedEmojiGridView::cellAt(QPointF viewportPoint) const {
    // Adds the offset that `toQt` subtracts: a point at y 80 with an offset of 400 is looked up at
    // 480 in the content.
    const auto index = layout_.cellAt(viewportPoint.x(), viewportPoint.y() + scrollOffset());
    if (!index || !emojiAt(*index)) {
        return std::nullopt;
    }
    return cellOf(*index);
}

std::vector<std::pair<EmojiCategory, double>> ExpandedEmojiGridView::categoryHeaderTops() const {
    std::vector<std::pair<EmojiCategory, double>> tops;
    const auto &sections = state_.expandedSections().value();
    const auto offset = static_cast<double>(scrollOffset());
    // Bounded by both lists, because the sections are read live while the layout dates from the
    // last `rebuildLayout`. Sections whose identifier carries no category are left out, so
    // positions in the result are not section indices.
    for (std::size_t index = 0; index < sections.size() && index < layout_.sections().size();
         ++index) {
        if (const auto category = sections[index].id.categoryValue()) {
            tops.emplace_back(*category, layout_.sections()[index].header.y - offset);
        }
    }
    return tops;
}

void ExpandedEmojiGridView::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    paintContent(painter, viewport()->rect(), scrollOffset());
}

// Works from the given offset and rectangle rather than the scroll bar and viewport, so a caller
// can render any scroll position. The offset also decides which headers and cells are visible.
void ExpandedEmojiGridView::paintContent(QPainter &painter, const QRect &viewportRect,
                                         double offset) {
    const bool dark = BrowserColors::isDark(*this);
    const auto &sections = state_.expandedSections().value();
    if (sections.empty()) {
        paintEmptyMessage(painter, viewportRect, dark);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto top = offset;
    const auto bottom = offset + viewportRect.height();

    painter.setFont(gridPixelFont(font(), kHeaderPixelSize, QFont::DemiBold));
    painter.setPen(BrowserColors::secondaryText(dark));
    for (std::size_t index = 0; index < sections.size() && index < layout_.sections().size();
         ++index) {
        const auto &text = layout_.sections()[index].headerText;
        // Skips titles wholly above or below the view; one that is only partly visible is still
        // drawn.
        if (text.maxY() < top || text.y > bottom) {
            continue;
        }
        const auto titleText = expandedSectionTitle(sections[index].id);
        const auto title =
            QString::fromUtf8(titleText.data(), static_cast<qsizetype>(titleText.size()));
        painter.drawText(toQt(text, offset), Qt::AlignLeft | Qt::AlignVCenter, title);
    }

    const auto ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.setPen(Qt::NoPen);
    for (const auto &index : layout_.cellsBetween(top, bottom)) {
        const auto rect = toQt(*layout_.cellRect(index), offset);
        // Painted before the glyph so that the emoji lies on top of the circle. The circle also
        // shows when the cell turns out to have no glyph.
        if (focusedIndex_ == index) {
            painter.setBrush(BrowserColors::focusFill(dark));
            painter.drawEllipse(rect);
        }
        const auto *emoji = emojiAt(index);
        if (!emoji) {
            continue;
        }
        // Without a display function the emoji's own text is used. A function that returns nothing
        // or an empty string leaves the cell blank, though it keeps its place in the grid.
        const auto text = displayText_ ? displayText_(*emoji) : std::optional(emoji->unicode);
        if (!text || text->empty()) {
            continue;
        }
        const auto glyph = glyphs_.glyph(*text, kEmojiPixelSize, ratio);
        if (glyph.isNull()) {
            continue;
        }
        // The glyph is requested for the device's pixel ratio, so centring needs its size in
        // logical units; on a 2x screen its raw pixel size would be twice too large.
        const auto side = glyph.deviceIndependentSize();
        painter.drawPixmap(QPointF(rect.center().x() - side.width() / 2,
                                   rect.center().y() - side.height() / 2),
                           glyph);
    }
}

void ExpandedEmojiGridView::paintEmptyMessage(QPainter &painter, const QRect &viewportRect,
                                              bool dark) {
    painter.setRenderHint(QPainter::Antialiasing);
    const auto width = viewportRect.width() - 2 * kMessagePadding;
    const auto headline = QStringLiteral("No emojis found for \u201C%1\u201D")
                              .arg(QString::fromStdString(state_.filterText().value()));
    const auto headlineFont = gridPixelFont(font(), kHeadlinePixelSize, QFont::DemiBold);
    const auto captionFont = gridPixelFont(font(), kGridCaptionPixelSize);
    const QFontMetricsF headlineMetrics(headlineFont);
    const QFontMetricsF captionMetrics(captionFont);
    const auto flags = Qt::AlignHCenter | Qt::TextWordWrap;
    // Both heights are measured with the same width and wrap flags as the drawing below, as the
    // text would otherwise be cut off or off centre. The 1000 only leaves room for wrapped lines.
    const auto headlineHeight =
        headlineMetrics.boundingRect(QRectF(0, 0, width, 1000), flags, headline).height();
    const auto captionHeight =
        captionMetrics.boundingRect(QRectF(0, 0, width, 1000), flags, emptySearchDescription_)
            .height();
    const auto total = kSymbolPixelSize + kMessageSpacing + headlineHeight + kMessageSpacing +
                       captionHeight;
    // Centred in at least 280 pt of height, as the message keeps its place above the bar.
    const auto area = std::max<double>(viewportRect.height(), 280);
    // For example, text heights of 16 and 14 give a total of 22 + 8 + 16 + 8 + 14 = 68. In a view
    // 200 high the area counts as 280, so the message starts 106 below the top.
    auto y = viewportRect.top() + (area - total) / 2;
    const auto x = viewportRect.left() + kMessagePadding;

    const auto icon = QIcon::fromTheme(QStringLiteral("edit-find-symbolic"),
                                       QIcon::fromTheme(QStringLiteral("edit-find")));
    const QRectF symbolRect(viewportRect.center().x() - kSymbolPixelSize / 2.0, y,
                            kSymbolPixelSize, kSymbolPixelSize);
    if (!icon.isNull()) {
        auto pixmap = icon.pixmap(QSize(kSymbolPixelSize, kSymbolPixelSize));
        QPainter tint(&pixmap);
        // Keeps the icon's alpha and replaces its colour, so a symbolic icon of any colour takes
        // on the secondary text colour.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), BrowserColors::secondaryText(dark));
        // Painting on the pixmap has to end before the pixmap is drawn with the other painter.
        tint.end();
        painter.drawPixmap(symbolRect.toRect(), pixmap);
    } else {
        // A drawn magnifying glass where the icon theme has none.
        QPen pen(BrowserColors::secondaryText(dark), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Within the 22-pixel square the lens is a circle 13 wide starting at 2, and the handle
        // runs from 19 to 14 on the diagonal, ending at the lens's lower right edge.
        painter.drawEllipse(symbolRect.adjusted(2, 2, -7, -7));
        painter.drawLine(symbolRect.bottomRight() - QPointF(3, 3),
                         symbolRect.bottomRight() - QPointF(8, 8));
    }
    y += kSymbolPixelSize + kMessageSpacing;
    painter.setFont(headlineFont);
    painter.setPen(BrowserColors::primaryText(dark));
    painter.drawText(QRectF(x, y, width, headlineHeight), flags, headline);
    y += headlineHeight + kMessageSpacing;
    painter.setFont(captionFont);
    painter.setPen(BrowserColors::secondaryText(dark));
    painter.drawText(QRectF(x, y, width, captionHeight), flags, emptySearchDescription_);
}

// Reports a change of hovered cell as a leave followed by an enter, and stays silent when the cell
// is the same, so moves within one cell cause no repeated notifications.
void ExpandedEmojiGridView::setCellUnderPointer(std::optional<EmojiPickerState::Cell> cell) {
    if (cell == cellUnderPointer_) {
        return;
    }
    // The stored cell is cleared before the state is told, so a nested call made during these
    // notifications does not report the same exit twice.
    if (const auto previous = std::exchange(cellUnderPointer_, std::nullopt)) {
        state_.setCellUnderPointer(previous->emojiID, previous->sectionID, false);
        state_.pointerExited(previous->emojiID, previous->sectionID);
    }
    cellUnderPointer_ = cell;
    if (cell) {
        state_.setCellUnderPointer(cell->emojiID, cell->sectionID, true);
        interaction_.applyPointerFocus(state_);
    }
}

void ExpandedEmojiGridView::refreshCellUnderPointer() {
    // The location is absent once the pointer has left the viewport, and scrolling then hovers
    // nothing.
    if (pointerLocation_) {
        setCellUnderPointer(cellAt(*pointerLocation_));
    }
}

void ExpandedEmojiGridView::mouseMoveEvent(QMouseEvent *event) {
    const auto point = event->position();
    pointerLocation_ = point;
    // The interaction state gets the new position before the cell is set, because setting the cell
    // may call `applyPointerFocus` on it.
    interaction_.trackPointer(ExpandedEmojiInteractionState::Point{point.x(), point.y()});
    setCellUnderPointer(cellAt(point));
}


void ExpandedEmojiGridView::mousePressEvent(QMouseEvent *event) {
    pressedCell_ = cellAt(event->position());
    // A right click, or a left click with Meta held, counts as secondary; on macOS Qt reports the
    // Control key as Meta by default.
    const bool secondary = event->button() == Qt::RightButton ||
                           (event->button() == Qt::LeftButton &&
                            event->modifiers().testFlag(Qt::MetaModifier));
    if (secondary && pressedCell_) {
        const auto cell = *pressedCell_;
        // Forgetting the pressed cell keeps the release of a left click with Meta from also
        // counting as an ordinary click.
        pressedCell_.reset();
        const auto index = indexOf(cell);
        if (onSecondaryClick_ && index) {
            onSecondaryClick_(cell, *emojiAt(*index));
        }
        return;
    }
    event->accept();
}

void ExpandedEmojiGridView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const auto pressed = std::exchange(pressedCell_, std::nullopt);
    const auto released = cellAt(event->position());
    // A click needs press and release on the same cell, so dragging off it cancels. Cells are
    // compared by identifier, so if scrolling brings another cell under the pointer in between,
    // that cancels too.
    if (!pressed || pressed != released) {
        return;
    }
    press(*pressed);
}

// Shared by mouse clicks and accessibility presses. A cell that has left the sections is ignored;
// otherwise focus moves to it before the click handler runs.
void ExpandedEmojiGridView::press(const EmojiPickerState::Cell &cell) {
    const auto index = indexOf(cell);
    if (!index) {
        return;
    }
    // Copied: focusing or selecting may replace the sections the emoji lives in.
    const auto emoji = *emojiAt(*index);
    state_.focus(cell.emojiID, cell.sectionID);
    if (onClick_) {
        onClick_(cell, emoji);
    }
}

std::vector<AccessiblePaintedItems::Item> ExpandedEmojiGridView::accessibleItems() const {
    std::vector<Item> items;
    const auto offset = static_cast<double>(scrollOffset());
    const auto topLeft = viewport()->pos();
    for (const auto &index :
         layout_.cellsBetween(offset, offset + static_cast<double>(viewport()->height()))) {
        const auto *emoji = emojiAt(index);
        if (!emoji) {
            continue;
        }
        // The layout gives content coordinates; subtracting the offset yields viewport
        // coordinates, and adding the viewport's position yields those of this widget.
        const auto rect = toQt(*layout_.cellRect(index), offset).toRect().translated(topLeft);
        items.push_back({QString::fromStdString(emoji->label), rect, QAccessible::Button, true,
                         focusedIndex_ == index});
    }
    return items;
}

// The index counts the cells in view at the scroll offset of this call, and a negative or too
// large one is ignored.
void ExpandedEmojiGridView::pressAccessibleItem(int item) {
    const auto offset = static_cast<double>(scrollOffset());
    const auto cells =
        layout_.cellsBetween(offset, offset + static_cast<double>(viewport()->height()));
    if (item >= 0 && static_cast<std::size_t>(item) < cells.size() &&
        emojiAt(cells[static_cast<std::size_t>(item)])) {
        press(cellOf(cells[static_cast<std::size_t>(item)]));
    }
}

void ExpandedEmojiGridView::wheelEvent(QWheelEvent *event) {
    // Emitted before the base class scrolls, so a directly connected listener still sees the old
    // offset.
    Q_EMIT wheelMoved();
    QAbstractScrollArea::wheelEvent(event);
}

void ExpandedEmojiGridView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page step and the maximum offset depend on the viewport's height. The layout itself is
    // kept, as its column count comes from the state and not from the width.
    updateScrollRange();
}

// The scroll area passes its viewport's events through here, which is where the pointer's leaving
// is seen. The location is cleared first, so a scroll set off by the later calls cannot hover a
// cell again.
bool ExpandedEmojiGridView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Leave) {
        pointerLocation_.reset();
        interaction_.trackPointer(std::nullopt);
        setCellUnderPointer(std::nullopt);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Called by Qt when a scroll bar's value changes. The whole viewport is repainted at the new
// offset, so the distances are not needed, and a resting pointer may now be over another cell.
void ExpandedEmojiGridView::scrollContentsBy(int, int) {
    viewport()->update();
    refreshCellUnderPointer();
}

} // namespace tavlo
