/*
 * Paints a faint capsule track and a stronger capsule over it, whose width is worked out from the
 * stored strength at each paint.
 */
#include "settings/usage/view/usage_strength_bar.h"

#include <QPainter>
#include <QPainterPath>

#include "settings/usage/usage_row_list.h"
#include "ui_kit/view/kit_colors.h"

namespace tavlo {

UsageStrengthBar::UsageStrengthBar(double strength, QWidget *parent)
    : QWidget(parent), strength_(strength) {
    setFixedSize(kWidth, kHeight);
    setAccessibleName({});
}

void UsageStrengthBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height, 5 / 2 = 2.5, turns both ends into full semicircles.
    const qreal radius = kHeight / 2.0;
    QPainterPath track;
    track.addRoundedRect(QRectF(0, 0, kWidth, kHeight), radius, radius);
    painter.fillPath(track, KitColors::primary(KitColors::isDark(*this), 0.1));
    QPainterPath fill;
    const auto width = usageStrengthFillWidth(strength_, kWidth, kHeight);
    // Right-to-left layouts fill from the right edge: a width of 11 starts at 44 - 11 = 33.
    const QRectF area = layoutDirection() == Qt::RightToLeft
                            ? QRectF(kWidth - width, 0, width, kHeight)
                            : QRectF(0, 0, width, kHeight);
    fill.addRoundedRect(area, radius, radius);
    painter.fillPath(fill, KitColors::accent(*this));
}

} // namespace tavlo
