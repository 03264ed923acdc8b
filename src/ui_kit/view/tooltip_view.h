#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

#include "ui_kit/tooltip_layout.h"

namespace tavlo {

// The dark tooltip bubble: white text on a dark translucent fill, a capsule for the small size
// (caption font, one line, cut at the end) and a rounded rectangle for the normal size (callout
// font, wrapping). Never wider than its maximum width; a short text gives a bubble that hugs it.
// It takes no pointer events and never the focus; its owner places it (`TooltipLayout`) and
// decides when it shows. Main thread.
class TooltipView : public QWidget {
    Q_OBJECT
public:
    TooltipView(QString text, TooltipSize size, int maxWidth, QWidget *parent = nullptr);

    [[nodiscard]] const QString &text() const { return text_; }
    // With text changes animated, a new text cross-fades over the old one.
    void setText(QString text);
    void setAnimatesTextChanges(bool animates) { animatesTextChanges_ = animates; }
    // Read by assistive technologies instead of the text.
    void setAccessibilityLabel(std::optional<QString> label);
    // The whole bubble's opacity, for presenters that fade it in and out.
    void setOpacity(qreal opacity);
    [[nodiscard]] qreal opacity() const { return opacity_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont textFont() const;
    [[nodiscard]] QSizeF textSize(const QString &text) const;
    void updateAccessibleName();

    QString text_;
    QString previousText_;
    TooltipSize size_;
    int maxWidth_;
    bool animatesTextChanges_ = false;
    std::optional<QString> accessibilityLabel_;
    qreal opacity_ = 1;
    qreal textFade_ = 1;
    QPointer<QVariantAnimation> fade_;
};

} // namespace tavlo
