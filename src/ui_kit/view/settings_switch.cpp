/*
 * Paints a checkable button as a track with a knob at a fixed size. The base class holds the
 * checked, enabled and focus state, and each paint reads it afresh, so the knob jumps between its
 * two places without animation.
 */
#include "ui_kit/view/settings_switch.h"

#include <QPainter>

#include "ui_kit/view/settings_style.h"

namespace tavlo {

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 18;
constexpr int kKnobInset = 2;

} // namespace

SettingsSwitch::SettingsSwitch(const QString &accessibleLabel, QWidget *parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(accessibleLabel);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const { return {kWidth, kHeight}; }

void SettingsSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the track within the widget: 0.5 to 31.5 across and 0.5 to 17.5
    // down.
    const QRectF track(0.5, 0.5, kWidth - 1, kHeight - 1);
    const bool dark = isDarkPalette(palette());
    QColor fill = isChecked() ? accentColor(palette())
                              : (dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30));
    if (!isEnabled()) {
        // Scales the alpha instead of setting it, so the faint off fill dims too, from 40 to about
        // 20.
        fill.setAlphaF(fill.alphaF() * 0.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = kHeight - 2 * kKnobInset;
    // The knob is 18 - 2 * 2 = 14 wide, so it starts at 2 when off and at 32 - 2 - 14 = 16 when
    // on.
    const qreal x = isChecked() ? kWidth - kKnobInset - knob : kKnobInset;
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, kKnobInset + 0.5, knob, knob));
    painter.setBrush(dark && !isChecked() ? QColor(220, 220, 224) : QColor(255, 255, 255));
    painter.drawEllipse(QRectF(x, kKnobInset, knob, knob));
    if (hasFocus()) {
        QColor ring = accentColor(palette());
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), kHeight / 2.0, kHeight / 2.0);
    }
}

} // namespace tavlo
