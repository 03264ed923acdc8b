/*
 * Measures its text, sizes itself to it and paints the bubble. `sizeHint` and `paintEvent` use the
 * same font and paddings, so these have to change together or the text no longer fits. `setText`
 * swaps the texts and resizes at once; if animated, a fade then drives `textFade_`, from which
 * `paintEvent` mixes the old and the new text. The bubble resizes itself but never moves, so
 * placing it again after a new text is up to the owner.
 */
#include "ui_kit/view/tooltip_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavlo {

namespace {

constexpr qreal kHorizontalPadding = 10;
constexpr qreal kSmallVerticalPadding = 5;
constexpr qreal kNormalVerticalPadding = 8;
constexpr qreal kNormalCornerRadius = 12;
constexpr int kSmallPixelSize = 11; // caption
constexpr int kNormalPixelSize = 12; // callout
constexpr int kTextFadeMilliseconds = 120;
// The dark material under black at 65 %: one painted colour.
const QColor kFill(24, 24, 26, 224);

} // namespace

TooltipView::TooltipView(QString text, TooltipSize size, int maxWidth, QWidget *parent)
    : QWidget(parent), text_(std::move(text)), size_(size), maxWidth_(maxWidth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    updateAccessibleName();
    resize(sizeHint());
}

QFont TooltipView::textFont() const {
    QFont result(font());
    result.setPixelSize(size_ == TooltipSize::small ? kSmallPixelSize : kNormalPixelSize);
    return result;
}

QSizeF TooltipView::textSize(const QString &text) const {
    const QFontMetricsF metrics(textFont());
    // The paddings count towards the maximum: a `maxWidth_` of 200 leaves 180 for the text.
    const auto available = maxWidth_ - 2 * kHorizontalPadding;
    if (size_ == TooltipSize::small) {
        return {std::min(metrics.horizontalAdvance(text), available), metrics.height()};
    }
    // The height of 10000 merely leaves room for wrapping. A single word too long to wrap can
    // exceed the width, hence the cap below.
    const auto bounds =
        metrics.boundingRect(QRectF(0, 0, available, 10000), Qt::TextWordWrap, text);
    return {std::min(bounds.width(), available), bounds.height()};
}

QSize TooltipView::sizeHint() const {
    const auto content = textSize(text_);
    const auto vertical =
        size_ == TooltipSize::small ? kSmallVerticalPadding : kNormalVerticalPadding;
    // Rounded up, since a fraction less than the measured width could wrap or cut the text: 57.3 +
    // 20 gives 78.
    return {static_cast<int>(std::ceil(content.width() + 2 * kHorizontalPadding)),
            static_cast<int>(std::ceil(content.height() + 2 * vertical))};
}

void TooltipView::setText(QString text) {
    // The same text again leaves a running fade undisturbed.
    if (text == text_) {
        return;
    }
    // During a fade, the text that was coming in becomes the old one, and the one before it is
    // dropped.
    previousText_ = std::exchange(text_, std::move(text));
    updateAccessibleName();
    if (fade_) {
        // Stopping early does not emit `finished`, so the deletion connected to that signal would
        // not happen.
        fade_->stop();
        fade_->deleteLater();
    }
    if (animatesTextChanges_ && isVisible()) {
        auto *fade = new QVariantAnimation(this);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(kTextFadeMilliseconds);
        fade->setEasingCurve(QEasingCurve::OutQuad);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            textFade_ = value.toReal();
            update();
        });
        connect(fade, &QVariantAnimation::finished, fade, &QObject::deleteLater);
        fade_ = fade;
        textFade_ = 0;
        fade->start();
    } else {
        // A fade stopped halfway would otherwise leave the new text partly transparent.
        textFade_ = 1;
    }
    resize(sizeHint());
    update();
}

void TooltipView::setAccessibilityLabel(std::optional<QString> label) {
    accessibilityLabel_ = std::move(label);
    updateAccessibleName();
}

// An empty label still replaces the text; only an absent one falls back to it.
void TooltipView::updateAccessibleName() { setAccessibleName(accessibilityLabel_.value_or(text_)); }

void TooltipView::setOpacity(qreal opacity) {
    opacity_ = std::clamp<qreal>(opacity, 0, 1);
    update();
}

void TooltipView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(opacity_);
    const QRectF bounds = rect();
    const auto radius =
        size_ == TooltipSize::small ? bounds.height() / 2 : kNormalCornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, kFill);

    const auto vertical =
        size_ == TooltipSize::small ? kSmallVerticalPadding : kNormalVerticalPadding;
    const auto textRect = bounds.adjusted(kHorizontalPadding, vertical, -kHorizontalPadding,
                                          -vertical);
    painter.setFont(textFont());
    painter.setPen(Qt::white);
    const auto drawText = [&](const QString &text, qreal alpha) {
        // Skips the old text once the fade is over, when its share is 0.
        if (alpha <= 0) {
            return;
        }
        // `setOpacity` replaces the painter's earlier value, so the bubble's opacity has to be
        // multiplied in: 0.5 with a share of 0.4 gives 0.2.
        painter.setOpacity(opacity_ * alpha);
        if (size_ == TooltipSize::small) {
            const QFontMetricsF metrics(textFont());
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(text, Qt::ElideRight, textRect.width()));
        } else {
            painter.drawText(textRect, Qt::AlignLeft | Qt::TextWordWrap, text);
        }
    };
    // At a `textFade_` of 0.25 the old text has 0.75 and the new one 0.25. Both are laid out in
    // the new text's rectangle.
    drawText(previousText_, 1 - textFade_);
    drawText(text_, textFade_);
}

} // namespace tavlo
