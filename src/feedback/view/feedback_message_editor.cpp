/*
 * Wraps a frameless, transparent QPlainTextEdit and paints the field's fill, border and focus ring
 * behind it. An event filter turns the editor's focus changes into a target of 0 or 1 for
 * `ringProgress_`, reached by animation or at once under reduced motion, and `paintEvent` draws
 * the ring from that value. Edits are passed on as `textChanged` with the full text. The widget is
 * larger than the visible field, because the ring needs room outside it.
 */
#include "feedback/view/feedback_message_editor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui_kit/view/control_selection_ring.h"
#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/trigger_accepting_field.h"

namespace tavlo {

namespace {

// Room for the ring, which lies up to 4 points outside the field.
constexpr int kRingRoom = 4;
constexpr int kRingMilliseconds = 160;
constexpr qreal kUnfocusedRingScale = 1.01;

} // namespace

FeedbackMessageEditor::FeedbackMessageEditor(qreal cornerRadius, bool reduceMotion, QWidget *parent)
    : QWidget(parent), cornerRadius_(cornerRadius), reduceMotion_(reduceMotion),
      edit_(new QPlainTextEdit(this)) {
    edit_->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of typing a tab character into the message.
    edit_->setTabChangesFocus(true);
    edit_->setAccessibleName(QStringLiteral("Message"));
    // The editor and its viewport must not fill their background, or they would cover the field
    // painted by the parent.
    edit_->viewport()->setAutoFillBackground(false);
    edit_->setAutoFillBackground(false);
    // Only the base is cleared, so the text colour still follows the window's palette.
    QPalette clear;
    clear.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(clear);
    edit_->document()->setDocumentMargin(4);
    QFont font = edit_->font();
    font.setPixelSize(13);
    edit_->setFont(font);
    // Focus lands on the inner editor, directly or through the proxy set below, so this widget
    // learns of it only by watching the editor's events.
    edit_->installEventFilter(this);
    setFocusProxy(edit_);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kRingRoom + 4, kRingRoom + 4, kRingRoom + 4, kRingRoom + 4);
    layout->addWidget(edit_);
    // The trigger works in the message, so emoji can go into feedback with the picker.
    TriggerAcceptingField::mark(*edit_);
    // 150 plus 4 above and below makes the widget 158 high, while the painted field stays at 150.
    setFixedHeight(kHeight + 2 * kRingRoom);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    ring_.setDuration(kRingMilliseconds);
    ring_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&ring_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        ringProgress_ = value.toReal();
        update();
    });
    connect(edit_, &QPlainTextEdit::textChanged, this,
            [this] { Q_EMIT textChanged(edit_->toPlainText()); });
}

void FeedbackMessageEditor::setText(const QString &text) {
    // `setPlainText` moves the caret and clears the undo history. The check also ends a loop: a
    // slot that answers `textChanged` by setting the same text causes no further signal.
    if (edit_->toPlainText() != text) {
        edit_->setPlainText(text);
    }
}

void FeedbackMessageEditor::setPlaceholder(const QString &placeholder) {
    if (edit_->placeholderText() != placeholder) {
        edit_->setPlaceholderText(placeholder);
    }
}

bool FeedbackMessageEditor::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edit_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const qreal target = event->type() == QEvent::FocusIn ? 1 : 0;
        ring_.stop();
        if (reduceMotion_) {
            ringProgress_ = target;
            update();
        } else {
            // Starts from the current value, so a change of focus midway does not make the ring
            // jump: losing focus at 0.4 runs from 0.4 to 0.
            ring_.setStartValue(ringProgress_);
            ring_.setEndValue(target);
            ring_.start();
        }
    }
    // The event is only observed. The base class returns false, so the editor still handles its
    // own focus change.
    return QWidget::eventFilter(watched, event);
}

void FeedbackMessageEditor::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    const QRectF field = QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
    QPainterPath path;
    path.addRoundedRect(field, cornerRadius_, cornerRadius_);
    // Read from this widget's palette, since the editor's own base colour was made transparent.
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.56F);
    painter.fillPath(path, fill);
    painter.setPen(QPen(KitColors::primary(dark, 0.08), 1));
    painter.drawPath(QPainterPath(path).translated(0, 0));
    if (ringProgress_ > 0) {
        // Runs from 1.01 at progress 0 to exactly 1 at progress 1, for example 1.005 halfway, so
        // the ring shrinks onto the field as it fades in.
        const qreal scale = kUnfocusedRingScale - (kUnfocusedRingScale - 1) * ringProgress_;
        ControlSelectionRing::paint(painter, *this, field, cornerRadius_, ringProgress_, scale);
    }
}

} // namespace tavlo
