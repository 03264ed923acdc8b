/*
 * Paints one emoji's actions as a rounded card and turns pointer and accessibility input into row
 * activations. The observer keeps menu_ as a local copy of the state's menu, and painting, hit
 * testing and the accessible items all read that copy. Heights build on each other:
 * explanationHeight feeds both cardHeight and rowsTop, and rowRect stacks the rows from there, so
 * what is painted is also what is hit. Hovering asks pointerRule_ whether the shared highlight may
 * move; the new highlight then comes back through the observed menu, not through hoveredRow_.
 */
#include "picker_ui/view/emoji_action_menu_view.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "picker/emoji_picker_state.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/browser_colors.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/picker_animation_runner.h"

namespace tavlo {

namespace {

namespace P = EmojiMenuPresentation;

constexpr double kCornerRadius = 16;
constexpr double kHeaderSidePadding = 4;
constexpr double kHeaderSpacing = 6;
// Serves both as the glyph's font size and as the width reserved for it before the label.
constexpr int kHeaderGlyphPixelSize = 13;
constexpr int kBodyPixelSize = 13;
constexpr int kSubheadlinePixelSize = 11;
constexpr int kCalloutPixelSize = 12;
constexpr int kCaptionPixelSize = 11;
constexpr double kRowSidePadding = 11;
constexpr double kRowSpacing = 8;
constexpr double kIconSize = 18;
// Taken off the top and bottom of a row only, so the fills of neighbouring rows stay 4 apart while
// keeping the full row width.
constexpr double kHighlightInset = 2;
constexpr double kHighlightRadius = 8;
constexpr double kChipSize = 20;
constexpr double kChipRadius = 5;
constexpr double kDisabledOpacity = 0.4;
const QColor kConfirmRed(235, 64, 52);

// Works on a copy, so family and other traits follow the widget's font. Sizes are in pixels
// because the card's paddings and row heights are fixed numbers too.
QFont pixelFont(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font(base);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A monochrome icon asset drawn in the row's colour.
QPixmap tintedIcon(const std::string &name, const QColor &colour, qreal ratio) {
    const QIcon icon(QStringLiteral(":/picker/icons/%1.svg").arg(QString::fromStdString(name)));
    if (icon.isNull()) {
        return {};
    }
    // A non-null QIcon can still fail to produce a pixmap, hence the second null test. The caller
    // treats a null result as a row without an icon.
    auto pixmap = icon.pixmap(QSize(kIconSize, kIconSize), ratio);
    if (pixmap.isNull()) {
        return {};
    }
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and replaces its colour, so only the icon's
    // shape counts, not the colours it was drawn in.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in logical units here: at ratio 2 the pixmap is 36 pixels wide but is
    // covered by an 18-wide rectangle.
    painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), colour);
    return pixmap;
}

// The Return key's symbol: a hook down and to the left with an arrow head.
void drawReturnSymbol(QPainter &painter, const QRectF &box, const QColor &colour) {
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto c = box.center();
    QPainterPath path;
    // In a 20-wide chip with its centre at (10, 10) the hook runs from (13.5, 6) down to (13.5,
    // 11.5) and left to (6.5, 11.5).
    path.moveTo(c.x() + 3.5, c.y() - 4);
    path.lineTo(c.x() + 3.5, c.y() + 1.5);
    path.lineTo(c.x() - 3.5, c.y() + 1.5);
    painter.drawPath(path);
    QPainterPath head;
    // The middle point repeats the hook's end point, so both strokes meet at the tip.
    head.moveTo(c.x() - 1, c.y() - 1);
    head.lineTo(c.x() - 3.5, c.y() + 1.5);
    head.lineTo(c.x() - 1, c.y() + 4);
    painter.drawPath(head);
}

} // namespace

EmojiActionMenuView::EmojiActionMenuView(EmojiPickerState &state,
                                         EmojiPickerController &controller, Services services,
                                         QWidget *parent)
    : QWidget(parent), state_(state), controller_(controller), services_(std::move(services)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held, and hovering would
    // highlight nothing.
    setMouseTracking(true);
    installPaintedItemsAccessibility();
    pageRunner_ = new PickerAnimationRunner(this);
    // Filled before the first menuDidChange call, which then compares the menu with itself, sees
    // no page change and shows the card without a page animation.
    menu_ = state_.emojiMenu().value();
    // The callback captures this, so the connection is a member. Being declared last, it is
    // destroyed before the fields the callback touches.
    menuConnection_ = state_.emojiMenu().observe([this](const auto &menu) { menuDidChange(menu); });
    menuDidChange(menu_);
}

EmojiActionMenuView::~EmojiActionMenuView() = default;

void EmojiActionMenuView::menuDidChange(const std::optional<EmojiMenu> &menu) {
    // Has to be worked out before menu_ is overwritten. Both sides must hold a menu, so opening
    // and closing never count as a page change.
    const bool pageChanged = menu && menu_ && !(menu->page == menu_->page);
    menu_ = menu;
    if (menu_) {
        setAccessibleName(QStringLiteral("Actions for %1")
                              .arg(QString::fromStdString(menu_->emoji.label)));
    }
    if (pageChanged && !services_.motion.reducesMotion()) {
        // Starts the new page's rows and explanation fully transparent; the header does not use
        // this value and stays visible throughout.
        pageProgress_ = 0;
        pageRunner_->start(PickerAnimation::springOf(0.18, 0.85), [this](double progress) {
            // A spring can overshoot its target, and an opacity must stay within 0 and 1.
            pageProgress_ = std::clamp(progress, 0.0, 1.0);
            update();
        });
    }
    // Pages differ in row count and in having an explanation, so the fixed size is renewed on each
    // change of the menu.
    setFixedSize(sizeHint());
    update();
}

// Height of the wrapped explanation, or 0 when the page has none. cardHeight, rowsTop, paintEvent
// and accessibleItems all use it, so they agree on where the text ends.
double EmojiActionMenuView::explanationHeight() const {
    if (!menu_) {
        return 0;
    }
    const auto text = P::explanation(*menu_);
    if (!text) {
        return 0;
    }
    const QFontMetricsF metrics(pixelFont(font(), kCalloutPixelSize));
    // Must equal the header width used in paintEvent, or the text would wrap differently when
    // drawn than when measured.
    const auto width = P::kCardWidth - 2 * P::kSidePadding - 2 * kHeaderSidePadding;
    // The 1000 is only a generous height limit for the layout. Rounding up keeps a fractional last
    // line from being cut.
    return std::ceil(metrics
                         .boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap,
                                       QString::fromStdString(*text))
                         .height());
}

int EmojiActionMenuView::cardHeight() const {
    if (!menu_) {
        return 0;
    }
    return static_cast<int>(std::ceil(P::cardHeight(*menu_, explanationHeight())));
}

QSize EmojiActionMenuView::sizeHint() const {
    // Without a menu cardHeight is 0, and the lower bound of 1 keeps the widget from getting an
    // empty size.
    return {static_cast<int>(P::kCardWidth), std::max(cardHeight(), 1)};
}

// Top of the first row: below the header block and, on a page with an explanation, below that text
// and its padding. It has to follow the same vertical sums as paintEvent.
int EmojiActionMenuView::rowsTop() const {
    auto top = P::kTopPadding + P::kHeaderHeight + P::kHeaderBottomPadding;
    if (menu_ && P::explanation(*menu_)) {
        top += explanationHeight() + P::kExplanationBottomPadding;
    }
    return static_cast<int>(top);
}

// Rows are stacked without gaps in displayed order, so the third row starts two row heights below
// rowsTop. A row that is not on the current page gets an empty rectangle.
QRect EmojiActionMenuView::rowRect(EmojiMenu::Row row) const {
    if (!menu_) {
        return {};
    }
    const auto rows = P::displayedRows(menu_->page);
    const auto found = std::find(rows.begin(), rows.end(), row);
    if (found == rows.end()) {
        return {};
    }
    const auto index = static_cast<int>(found - rows.begin());
    return {static_cast<int>(P::kSidePadding),
            rowsTop() + index * static_cast<int>(P::kRowHeight),
            static_cast<int>(P::kCardWidth - 2 * P::kSidePadding),
            static_cast<int>(P::kRowHeight)};
}

// Disabled rows are returned as well, so callers must test for them before activating. Header and
// padding give nullopt. QRectF counts its edges as inside, so a point exactly on a shared edge
// goes to the upper row.
std::optional<EmojiMenu::Row> EmojiActionMenuView::rowAt(QPointF point) const {
    if (!menu_) {
        return std::nullopt;
    }
    for (const auto row : P::displayedRows(menu_->page)) {
        if (QRectF(rowRect(row)).contains(point)) {
            return row;
        }
    }
    return std::nullopt;
}

void EmojiActionMenuView::mouseMoveEvent(QMouseEvent *event) {
    const auto point = event->position();
    // The rule gets the new position before setHoveredRow asks it about the row change.
    pointerRule_.trackPointer(EmojiMenuPointerRule::Point{point.x(), point.y()});
    setHoveredRow(rowAt(point));
}

void EmojiActionMenuView::leaveEvent(QEvent *event) {
    // Here the order is reversed: the rule is told which row was left while it still has a pointer
    // position, and only then is the position dropped.
    setHoveredRow(std::nullopt);
    pointerRule_.trackPointer(std::nullopt);
    QWidget::leaveEvent(event);
}

// Reports a move between rows as a leave followed by an enter. The rule may return nothing for
// either, and the highlight then stays as it is.
void EmojiActionMenuView::setHoveredRow(std::optional<EmojiMenu::Row> row) {
    if (row == hoveredRow_) {
        return;
    }
    // The field is updated before the highlight changes, so anything that reads it in response
    // sees the new row.
    const auto previous = std::exchange(hoveredRow_, row);
    if (previous && menu_) {
        if (const auto wish = pointerRule_.rowHoverChanged(false, *previous, *menu_)) {
            P::applyPointerHighlight(state_, wish->row);
        }
    }
    // The leave step may have written to the picker state that menu_ mirrors, so menu_ is tested
    // again here.
    if (row && menu_) {
        if (const auto wish = pointerRule_.rowHoverChanged(true, *row, *menu_)) {
            P::applyPointerHighlight(state_, wish->row);
        }
    }
}

void EmojiActionMenuView::mousePressEvent(QMouseEvent *event) {
    // A press with another button, or outside the rows, clears any earlier press.
    pressedRow_ = event->button() == Qt::LeftButton ? rowAt(event->position()) : std::nullopt;
    update();
    event->accept();
}

void EmojiActionMenuView::mouseReleaseEvent(QMouseEvent *event) {
    // Cleared before the checks below, so the pressed fill goes away whether or not the row
    // activates.
    const auto pressed = std::exchange(pressedRow_, std::nullopt);
    update();
    // A click counts only if it ends on the row where it began; dragging off a row before
    // releasing cancels it.
    if (!pressed || rowAt(event->position()) != pressed || !menu_ ||
        P::isRowDisabled(*menu_, *pressed)) {
        return;
    }
    activate(*pressed);
}

std::vector<AccessiblePaintedItems::Item> EmojiActionMenuView::accessibleItems() const {
    std::vector<Item> items;
    if (!menu_) {
        return items;
    }
    const QRect header(static_cast<int>(P::kSidePadding), static_cast<int>(P::kTopPadding),
                       static_cast<int>(P::kCardWidth - 2 * P::kSidePadding),
                       static_cast<int>(P::kHeaderHeight));
    // The order of the items is a contract with pressAccessibleItem, which converts an index back
    // to a row by counting the header and the optional explanation.
    items.push_back({QString::fromStdString(menu_->emoji.label), header,
                     QAccessible::StaticText, true, false});
    if (const auto explanation = P::explanation(*menu_)) {
        items.push_back({QString::fromStdString(*explanation),
                         QRect(header.left(), header.bottom() + 1, header.width(),
                               static_cast<int>(explanationHeight())),
                         QAccessible::StaticText, true, false});
    }
    for (const auto row : P::displayedRows(menu_->page)) {
        // The last two values are whether the row is enabled and whether it is highlighted; the
        // two static texts above pass true and false.
        items.push_back({QString::fromStdString(P::rowLabel(*menu_, row).title), rowRect(row),
                         QAccessible::Button, !P::isRowDisabled(*menu_, row),
                         menu_->highlightedRow == row});
    }
    return items;
}

void EmojiActionMenuView::pressAccessibleItem(int index) {
    if (!menu_) {
        return;
    }
    const auto rows = P::displayedRows(menu_->page);
    // The header is item 0 and an explanation, if present, item 1. Index 2 is therefore the first
    // row with an explanation and the second without one; static items give a negative position
    // and do nothing.
    const auto first = P::explanation(*menu_) ? 2 : 1;
    const auto position = index - first;
    if (position < 0 || position >= static_cast<int>(rows.size())) {
        return;
    }
    const auto row = rows[static_cast<std::size_t>(position)];
    if (!P::isRowDisabled(*menu_, row)) {
        activate(row);
    }
}

// Does not test for disabled rows, so both callers do that first. A handler in onActivate_
// replaces the controller call and the onMenuRequest_ step that follows it.
void EmojiActionMenuView::activate(EmojiMenu::Row row) {
    if (onActivate_) {
        onActivate_(row);
        return;
    }
    const auto request = controller_.activateEmojiMenuRow(row);
    if (request && onMenuRequest_) {
        onMenuRequest_(*request);
    }
}

void EmojiActionMenuView::paintEvent(QPaintEvent *) {
    if (!menu_) {
        return;
    }
    const bool dark = BrowserColors::isDark(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath card;
    // A 1-wide pen is centred on its path, so the half-unit inset keeps the whole hairline inside
    // the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                        kCornerRadius);
    painter.fillPath(card, BrowserColors::materialFill(dark));
    // The painted card has no glass edge: a hairline keeps it apart from a light window behind.
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 26), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card);
    // Stays in force for everything below, so nothing is drawn past the rounded corners.
    painter.setClipPath(card);

    // Header: the glyph, then the label on one line, cut at the end.
    const QRectF header(P::kSidePadding + kHeaderSidePadding, P::kTopPadding,
                        P::kCardWidth - 2 * (P::kSidePadding + kHeaderSidePadding),
                        P::kHeaderHeight);
    auto labelLeft = header.left();
    // Without a displayText function the emoji's own unicode is drawn. A function that returns
    // nullopt leaves the header with the label alone.
    const auto text = services_.displayText ? services_.displayText(menu_->emoji)
                                            : std::optional(menu_->emoji.unicode);
    if (text && !text->empty()) {
        const auto glyph =
            services_.glyphs.glyph(*text, kHeaderGlyphPixelSize, devicePixelRatioF());
        if (!glyph.isNull()) {
            const auto side = glyph.deviceIndependentSize();
            // The pixmap is larger than the 13 reserved for it: boxSize gives 18, so at ratio 1 it
            // moves left by 2.5 to centre the glyph in its slot.
            painter.drawPixmap(QPointF(labelLeft - (side.width() - kHeaderGlyphPixelSize) / 2,
                                       header.center().y() - side.height() / 2),
                               glyph);
            // Moves the label 19 to the right, and only when a glyph was drawn; otherwise the
            // label begins at the header's left edge.
            labelLeft += kHeaderGlyphPixelSize + kHeaderSpacing;
        }
    }
    const auto labelFont = pixelFont(font(), kSubheadlinePixelSize);
    painter.setFont(labelFont);
    painter.setPen(BrowserColors::secondaryText(dark));
    const QRectF labelRect(labelLeft, header.top(), header.right() - labelLeft, header.height());
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(labelFont).elidedText(
                         QString::fromStdString(menu_->emoji.label), Qt::ElideRight,
                         labelRect.width()));

    // Set after the header is drawn, so only the explanation and the rows fade in on a page
    // change.
    painter.setOpacity(pageProgress_);
    if (const auto explanation = P::explanation(*menu_)) {
        painter.setFont(pixelFont(font(), kCalloutPixelSize));
        painter.setPen(BrowserColors::secondaryText(dark));
        painter.drawText(QRectF(header.left(), header.bottom() + P::kHeaderBottomPadding,
                                header.width(), explanationHeight()),
                         Qt::AlignLeft | Qt::TextWordWrap, QString::fromStdString(*explanation));
    }
    for (const auto row : P::displayedRows(menu_->page)) {
        paintRow(painter, *menu_, row, dark);
    }
}

void EmojiActionMenuView::paintRow(QPainter &painter, const EmojiMenu &menu, EmojiMenu::Row row,
                                   bool dark) {
    const QRectF rowBounds = rowRect(row);
    const bool disabled = P::isRowDisabled(menu, row);
    const bool highlighted = menu.highlightedRow == row;
    const bool pressed = pressedRow_ == row && !disabled;
    // QPainter::setOpacity replaces the previous value, so the page fade and the disabled dimming
    // are multiplied here: halfway through a fade a disabled row is drawn at 0.5 * 0.4 = 0.2.
    const auto base = pageProgress_ * (disabled ? kDisabledOpacity : 1.0);
    painter.setOpacity(base);
    if (highlighted || pressed) {
        // The pressed strength wins when a row is both pressed and highlighted.
        const auto alpha = dark ? (pressed ? 0.35 : 0.25) : (pressed ? 0.12 : 0.07);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha)));
        painter.drawRoundedRect(rowBounds.adjusted(0, kHighlightInset, 0, -kHighlightInset),
                                kHighlightRadius, kHighlightRadius);
    }
    const auto label = P::rowLabel(menu, row);
    const auto foreground =
        row == EmojiMenu::Row::confirm ? kConfirmRed : BrowserColors::primaryText(dark);
    auto x = rowBounds.left() + kRowSidePadding;
    const auto icon = tintedIcon(label.icon, foreground, devicePixelRatioF());
    if (!icon.isNull()) {
        painter.drawPixmap(QPointF(x, rowBounds.center().y() - kIconSize / 2), icon);
    }
    // Advances even when the icon is missing, so titles line up at 11 + 18 + 8 = 37 from the row's
    // left edge.
    x += kIconSize + kRowSpacing;

    const auto right = rowBounds.right() - kRowSidePadding;
    // The right side holds either the Return chip or the detail text: a highlighted row gives up
    // its detail for the chip. Each case pulls titleRight in so the title is elided before
    // reaching it.
    auto titleRight = right;
    if (highlighted) {
        const QRectF chip(right - kChipSize, rowBounds.center().y() - kChipSize / 2, kChipSize,
                          kChipSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(255, 255, 255, 31) : QColor(255, 255, 255, 191));
        painter.drawRoundedRect(chip, kChipRadius, kChipRadius);
        auto symbolColour = BrowserColors::primaryText(dark);
        // Scales the alpha the colour already has, so a translucent text colour stays
        // proportionally lighter.
        symbolColour.setAlphaF(symbolColour.alphaF() * 0.85f);
        drawReturnSymbol(painter, chip, symbolColour);
        titleRight = chip.left() - kRowSpacing;
    } else if (label.detail) {
        const auto detailFont = pixelFont(
            font(), row == EmojiMenu::Row::copy ? kBodyPixelSize : kCaptionPixelSize);
        const auto detail = QString::fromStdString(*label.detail);
        // Measured with the font it is drawn in, so the title's limit below matches the space the
        // detail really takes.
        const auto width = QFontMetricsF(detailFont).horizontalAdvance(detail);
        painter.setFont(detailFont);
        painter.setPen(BrowserColors::tertiaryText(dark));
        painter.drawText(QRectF(right - width, rowBounds.top(), width, rowBounds.height()),
                         Qt::AlignRight | Qt::AlignVCenter, detail);
        titleRight = right - width - kRowSpacing;
    }
    const auto titleFont = pixelFont(font(), kBodyPixelSize);
    painter.setFont(titleFont);
    painter.setPen(foreground);
    painter.drawText(QRectF(x, rowBounds.top(), titleRight - x, rowBounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(QString::fromStdString(label.title),
                                                         Qt::ElideRight, titleRight - x));
    // Hands the painter back opaque; the next row sets its own opacity from scratch.
    painter.setOpacity(1);
}

} // namespace tavlo
