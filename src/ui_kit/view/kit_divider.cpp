/*
 * Paints a one-point line that stretches sideways, lets the mouse through and picks its colour at
 * each paint, so it follows palette changes.
 */
#include "ui_kit/view/kit_divider.h"

#include <QPainter>

#include "ui_kit/view/kit_colors.h"

namespace tavlo {

KitDivider::KitDivider(QWidget *parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KitDivider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::primary(KitColors::isDark(*this), 0.09));
}

} // namespace tavlo
