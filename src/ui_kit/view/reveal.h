#pragma once

#include <QPointer>
#include <QWidget>

#include "foundation/signal.h"

namespace tavlo {

class MotionPreference;
class PickerAnimationRunner;

// Shows or hides a block of content with a top-down wipe and a fade: while it appears the block
// fades in and is uncovered from the top; while it goes it fades out and is covered from the
// bottom. Content that starts visible is shown at once. A change of `isVisible` disables the
// content, closes it to clicks and hides it from assistive technologies at once; its presence
// follows through an ease-in-out of 0.2 s, or at once under reduced motion. Main thread.
class Reveal : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDurationSeconds = 0.2;

    // Takes ownership of `content`. `motion` may be null (full motion).
    Reveal(QWidget *content, bool isVisible, MotionPreference *motion = nullptr,
           QWidget *parent = nullptr);

    void setRevealed(bool isVisible);
    [[nodiscard]] bool isRevealed() const { return isVisible_; }
    // Whether the content is still in the layout (true during the removal).
    [[nodiscard]] bool isPresented() const { return isPresented_; }
    // 0 hidden, 1 fully shown.
    [[nodiscard]] qreal progress() const { return progress_; }
    [[nodiscard]] QWidget *content() const { return content_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyProgress(qreal progress);
    [[nodiscard]] int contentHeight(int width) const;

    QWidget *content_;
    MotionPreference *motion_;
    PickerAnimationRunner *runner_;
    bool isVisible_;
    bool isPresented_;
    qreal progress_;
};

} // namespace tavlo
