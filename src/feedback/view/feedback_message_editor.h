#pragma once

#include <QPlainTextEdit>
#include <QVariantAnimation>
#include <QWidget>

namespace tavlo {

// The multi-line message field: a fixed 150-point height (longer text scrolls inside), a soft
// rounded fill, a hairline border, the placeholder while it is empty, and the shared selection ring
// fading and settling in while it has the focus (at once under reduced motion). The trigger opens
// the picker in it, as in another application's field. Main thread.
class FeedbackMessageEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 150;

    FeedbackMessageEditor(qreal cornerRadius, bool reduceMotion, QWidget *parent = nullptr);

    [[nodiscard]] QPlainTextEdit *textEdit() const { return edit_; }
    [[nodiscard]] QString text() const { return edit_->toPlainText(); }
    // Leaves the caret alone when the text is already the same.
    void setText(const QString &text);
    void setPlaceholder(const QString &placeholder);
    [[nodiscard]] qreal ringProgress() const { return ringProgress_; }

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal cornerRadius_;
    bool reduceMotion_;
    QPlainTextEdit *edit_;
    QVariantAnimation ring_;
    qreal ringProgress_ = 0;
};

} // namespace tavlo
