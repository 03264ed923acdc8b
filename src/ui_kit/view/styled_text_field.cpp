/*
 * Wraps a frameless line edit in a widget that paints the fill, hairline and selection ring around
 * it. The line edit owns the text and the focus; an event filter on it turns focus changes into
 * `focusChanged` and a ring animation. The animation writes `ringProgress_` and asks for a
 * repaint, and `paintEvent` derives the ring from that one number. The metrics are picked once, at
 * construction.
 */
#include "ui_kit/view/styled_text_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "picker_ui/motion_preference.h"
#include "picker_ui/view/picker_animation_runner.h"
#include "ui_kit/view/control_selection_ring.h"
#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

// Room around the field for the ring, which lies up to 4 points outside it.
constexpr int kRingRoom = 4;
constexpr double kRingResponse = 0.16;
constexpr double kRingDamping = 0.85;
constexpr qreal kUnfocusedRingScale = 1.01;

} // namespace

StyledTextField::Metrics StyledTextField::metricsFor(ControlSize size) {
    if (size == ControlSize::large) {
        // The values are matched to the members of `Metrics` by position: 61 is the height, 14 the
        // padding and 16 the corner radius. Reordering the struct's integers would change their
        // meaning without an error.
        return {ControlSize::large, 24, QFont::Medium, 61, 14, 16};
    }
    return {ControlSize::regular, 15, QFont::Normal, 28, 8, 7};
}

StyledTextField::StyledTextField(const QString &prompt, ControlSize size,
                                 MotionPreference *motion, QWidget *parent)
    : QWidget(parent), metrics_(metricsFor(size)), motion_(motion), edit_(new QLineEdit(this)),
      ringRunner_(new PickerAnimationRunner(this)) {
    edit_->setFrame(false);
    edit_->setPlaceholderText(prompt);
    edit_->setAccessibleName(prompt);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Only the base is overridden, so the text colour still follows the window's palette.
    QPalette clear;
    // An opaque base would let the line edit cover the rounded fill that its parent paints.
    clear.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(clear);
    QFont font = edit_->font();
    font.setPixelSize(metrics_.fontSize);
    font.setWeight(metrics_.fontWeight);
    edit_->setFont(font);
    // Focus lands on the line edit and not on this widget, so its focus events are seen through a
    // filter.
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    setCursor(Qt::IBeamCursor);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kRingRoom + metrics_.horizontalPadding, kRingRoom,
                               kRingRoom + metrics_.horizontalPadding, kRingRoom);
    layout->addWidget(edit_, 1, Qt::AlignVCenter);
    // The ring's room is added above and below the metric height: 28 + 2 * 4 = 36 for regular, 61
    // + 8 = 69 for large.
    setFixedHeight(metrics_.height + 2 * kRingRoom);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(edit_, &QLineEdit::textChanged, this, &StyledTextField::textChanged);
}

QSize StyledTextField::sizeHint() const { return {200, metrics_.height + 2 * kRingRoom}; }

void StyledTextField::mousePressEvent(QMouseEvent *event) {
    // Clicks on the padding count as clicks on the field.
    edit_->setFocus(Qt::MouseFocusReason);
    event->accept();
}

bool StyledTextField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edit_) {
        if (event->type() == QEvent::FocusIn) {
            animateRing(true);
            Q_EMIT focusChanged(true);
        } else if (event->type() == QEvent::FocusOut) {
            animateRing(false);
            Q_EMIT focusChanged(false);
        }
    }
    // The base returns false, so the line edit still handles the focus event itself.
    return QWidget::eventFilter(watched, event);
}

void StyledTextField::changeEvent(QEvent *event) {
    // Colours are looked up while painting, so a repaint is enough to pick up the change.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void StyledTextField::animateRing(bool focused) {
    // Starting from the current value avoids a jump when focus changes mid-animation: a ring at
    // 0.4 that loses the focus runs from 0.4 to 0.
    const auto from = ringProgress_;
    const auto to = focused ? 1.0 : 0.0;
    // Without a preference object the spring is used.
    const bool reduces = motion_ && motion_->reducesMotion();
    ringRunner_->start(reduces ? PickerAnimation::instant()
                               : PickerAnimation::springOf(kRingResponse, kRingDamping),
                       [this, from, to](double t) {
                           ringProgress_ = from + (to - from) * t;
                           update();
                       });
}

void StyledTextField::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    const QRectF field = QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
    const qreal radius = metrics_.cornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(field, radius, radius);
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.56F);
    painter.fillPath(shape, fill);
    // The hairline lies inside the edge.
    QPainterPath border;
    // Half a pixel in, the 1-pixel pen stays within the field; the radius shrinks by the same half
    // so the corners remain concentric.
    border.addRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.setPen(QPen(KitColors::primary(dark, 0.08), 1));
    painter.drawPath(border);
    // A spring can run past its target. The scale may follow it up to 1.2, while the progress
    // handed to the ring stops at 1. The scale goes from 1.01 at 0 to 1 at 1, and to 0.998 at 1.2.
    const auto progress = std::clamp<qreal>(ringProgress_, 0, 1.2);
    const auto scale = kUnfocusedRingScale + (1 - kUnfocusedRingScale) * progress;
    ControlSelectionRing::paint(painter, *this, field, radius, std::min<qreal>(progress, 1),
                                scale);
}

} // namespace tavlo
