#pragma once

#include <QLineEdit>
#include <QWidget>

namespace tavlo {

class MotionPreference;
class PickerAnimationRunner;

// The program's own single-line text field: a borderless line edit on a soft rounded fill with a
// hairline border and the shared selection ring while it has the focus. Two sizes: regular (15 pt,
// 28 high) and large (24 pt medium, 61 high). A click anywhere on the rounded shape, padding
// included, focuses the field. The prompt is the placeholder and the accessible name, shown as
// given. The ring settles in with a spring of 0.16 s (at once under reduced motion). Main thread.
class StyledTextField : public QWidget {
    Q_OBJECT
public:
    enum class ControlSize { regular, large };

    struct Metrics {
        ControlSize controlSize;
        int fontSize;
        QFont::Weight fontWeight;
        int height;
        int horizontalPadding;
        int cornerRadius;
    };
    [[nodiscard]] static Metrics metricsFor(ControlSize size);

    StyledTextField(const QString &prompt, ControlSize size = ControlSize::regular,
                    MotionPreference *motion = nullptr, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *lineEdit() const { return edit_; }
    [[nodiscard]] QString text() const { return edit_->text(); }
    void setText(const QString &text) { edit_->setText(text); }
    [[nodiscard]] const Metrics &metrics() const { return metrics_; }
    [[nodiscard]] bool isFieldFocused() const { return edit_->hasFocus(); }
    // 0 while unfocused, 1 while focused; between during the spring.
    [[nodiscard]] qreal ringProgress() const { return ringProgress_; }

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void animateRing(bool focused);

    Metrics metrics_;
    MotionPreference *motion_;
    QLineEdit *edit_;
    PickerAnimationRunner *ringRunner_;
    qreal ringProgress_ = 0;
};

} // namespace tavlo
