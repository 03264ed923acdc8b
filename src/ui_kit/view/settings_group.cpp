/*
 * Draws a settings card and stacks its rows on it. The layout's margins and the rectangle painted
 * as the card match, so rows added through addRow() and dividers from addDivider() lie exactly on
 * the card while the shadow falls into the margin around it. Painting goes from back to front:
 * shadow, fill, border. The divider maker is a free function, so other containers can get the same
 * line.
 */
#include "ui_kit/view/settings_group.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/kit_divider.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

namespace {

// Room below and beside the card for its shadow.
constexpr int kShadowMargin = 3;
constexpr int kDividerInset = 16;

} // namespace

QWidget *makeSettingsDivider(QWidget *parent) {
    // Inset like the rows' text, so the line does not cut the card's rounded sides.
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(kDividerInset, 0, kDividerInset, 0);
    layout->addWidget(new KitDivider(holder));
    // Pointer events pass through the line and its side insets to whatever lies under the holder.
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    return holder;
}

SettingsGroup::SettingsGroup(QWidget *parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(kShadowMargin, 0, kShadowMargin, kShadowMargin + 1);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsGroup::addRow(QWidget *row) { layout_->addWidget(row); }

QWidget *SettingsGroup::addDivider() {
    auto *divider = makeSettingsDivider(this);
    layout_->addWidget(divider);
    return divider;
}

void SettingsGroup::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // These offsets repeat the layout's margins (3, 0, 3, 4); change both together, or rows stick
    // out of the card.
    const QRectF card = QRectF(rect()).adjusted(kShadowMargin, 0, -kShadowMargin, -kShadowMargin - 1);
    const bool dark = isDarkPalette(palette());
    const QColor fill = dark ? QColor(255, 255, 255, 5) : palette().color(QPalette::Base);
    painter.setPen(Qt::NoPen);
    // The farther, softer shadow first, then the nearer one: a blur approximated by rings.
    for (int ring = 4; ring >= 1; --ring) {
        // The rings overlap, so their thin black adds up near the card and fades outwards.
        painter.setBrush(QColor(0, 0, 0, dark ? 10 : 7));
        // Ring 4 reaches 1 pixel past the sides and 3 below the card, which the margins of 3 and 4
        // still hold; a larger ring would be clipped by the widget.
        painter.drawRoundedRect(card.adjusted(1 - ring * 0.5, 1 + 2 - ring * 0.5, ring * 0.5 - 1,
                                              2 + ring * 0.5 - 1),
                                kCornerRadius, kCornerRadius);
    }
    painter.setBrush(QColor(0, 0, 0, 10));
    painter.drawRoundedRect(card.adjusted(1, 2, -1, 1), kCornerRadius, kCornerRadius);
    // In dark the fill is white at alpha 5 of 255, which hides almost nothing, so the face colour
    // goes under it.
    painter.setBrush(dark ? KitColors::darkFace() : fill);
    painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);
    if (dark) {
        painter.setBrush(fill);
        painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);
    }
    auto border = primaryTextColor(palette());
    border.setAlphaF(0.08);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen is centred on its path; the half-pixel inset keeps the whole stroke inside the
    // card.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

} // namespace tavlo
