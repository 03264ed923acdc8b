/*
 * Draws a ring around a control, either from a caller's own paint code through the static `paint`
 * or as an overlay widget beside the control. The overlay filters the control's events and keeps
 * its geometry 5 larger on each side; its paint event takes the same 5 off again to find the
 * control's rectangle. Both ways end in the same painting code, so they look alike.
 */
#include "ui_kit/view/control_selection_ring.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

// The overlay's margin around the control: the ring's outer edge.
constexpr int kOverlayMargin = 5;

} // namespace

ControlSelectionRing::ControlSelectionRing(QWidget &control, qreal cornerRadius)
    : QWidget(control.parentWidget()), control_(&control), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    control.installEventFilter(this);
    followControl();
}

void ControlSelectionRing::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void ControlSelectionRing::paint(QPainter &painter, const QWidget &owner,
                                 const QRectF &controlRect, qreal cornerRadius, qreal opacity,
                                 qreal scale) {
    if (opacity <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    const auto centre = controlRect.center();
    // Scales about the centre: with the centre at 50 and a scale of 1.1, a point at 60 lands on 61
    // and the centre stays put.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    // The path lies 3 points outside the control, so the 2-point line covers 2 to 4 points.
    const auto ringRect = controlRect.adjusted(-kOutset, -kOutset, kOutset, kOutset);
    // The larger radius keeps the ring's corners concentric with the control's: 8 becomes 11.
    const auto radius = cornerRadius + kOutset;
    const auto colour = KitColors::appearsActive(owner)
                            ? KitColors::accent(owner)
                            : KitColors::unemphasizedSelection(KitColors::isDark(owner));
    QPen pen(colour, kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.addRoundedRect(ringRect, radius, radius);
    painter.drawPath(path);
    painter.restore();
}

bool ControlSelectionRing::eventFilter(QObject *watched, QEvent *event) {
    if (watched == control_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            followControl();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ControlSelectionRing::followControl() {
    // The guarded pointer turns null when the control is destroyed, and the overlay then stays
    // where it was.
    if (!control_) {
        return;
    }
    // The line ends 4 outside the control, so a margin of 5 leaves 1 spare for its smoothed edge.
    setGeometry(control_->geometry().adjusted(-kOverlayMargin, -kOverlayMargin, kOverlayMargin,
                                              kOverlayMargin));
    raise();
}

void ControlSelectionRing::changeEvent(QEvent *event) {
    // The window's activation turns the ring grey or coloured without rebuilding anything.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void ControlSelectionRing::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // A control of 100 by 30 gives an overlay of 110 by 40, and this brings back 100 by 30 at (5,
    // 5).
    const QRectF controlRect = rect().adjusted(kOverlayMargin, kOverlayMargin, -kOverlayMargin,
                                               -kOverlayMargin);
    paint(painter, *this, controlRect, cornerRadius_);
}

} // namespace tavlo
