/*
 * Paints a checkable button as a capsule with a knob, inside a 2-pixel margin kept free for the
 * focus ring. Checked, enabled and focus state come from the base class at each paint. The drawing
 * has fixed coordinates and does not stretch with the widget.
 */
#include "ui_kit/view/toggle_switch.h"

#include <QPainter>

#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

constexpr int kWidth = 38;
constexpr int kHeight = 22;
constexpr qreal kKnobInset = 2;

} // namespace

ToggleSwitch::ToggleSwitch(const QString &title, QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// The margin on both sides makes this 42 by 26.
QSize ToggleSwitch::sizeHint() const { return {kWidth + 4, kHeight + 4}; }

bool ToggleSwitch::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    const QRectF track(2, 2, kWidth, kHeight);
    // Applies to everything drawn below, so track, shadow and knob dim together.
    painter.setOpacity(isEnabled() ? 1 : 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? KitColors::accent(*this) : KitColors::primary(dark, 0.12));
    painter.drawRoundedRect(track, kHeight / 2.0, kHeight / 2.0);
    const qreal knob = kHeight - 2 * kKnobInset;
    // The track spans 2 to 40 and the knob is 18 wide: it starts at 4 when off and at 40 - 2 - 18
    // = 20 when on.
    const qreal x = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawEllipse(QRectF(x, track.top() + kKnobInset + 0.5, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + kKnobInset, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(KitColors::accent(*this), 2));
        // Grown by 1, the 2-pixel pen covers exactly the margin around the track.
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), kHeight / 2.0 + 1, kHeight / 2.0 + 1);
    }
}

} // namespace tavlo
