#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace tavlo {

// The ring around a focused or selected control: a 2-point line 2 to 4 points outside the control,
// with the control's corner radius plus 3 (so a square control still gets round corners), in the
// accent colour while the window appears active and in a quiet grey while it is in the background.
//
// Controls that leave room around themselves (cards, the styled text field) call `paint` in their
// own paint event. For any other control the ring is an overlay: a sibling widget that follows the
// control's geometry and takes no pointer events, so clicks pass through. The caller decides when
// it shows. Main thread.
class ControlSelectionRing : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kOutset = 3;
    static constexpr qreal kLineWidth = 2;

    // The overlay for `control`, created in the control's parent.
    ControlSelectionRing(QWidget &control, qreal cornerRadius);

    // Paints the ring around `controlRect` (in the painter's coordinates). `opacity` and `scale`
    // (about the centre) let callers fade and settle it in.
    static void paint(QPainter &painter, const QWidget &owner, const QRectF &controlRect,
                      qreal cornerRadius, qreal opacity = 1, qreal scale = 1);

    void setCornerRadius(qreal radius);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followControl();

    QPointer<QWidget> control_;
    qreal cornerRadius_;
};

} // namespace tavlo
