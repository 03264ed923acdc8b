#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "foundation/signal.h"

namespace tavlo {

class MotionPreference;
class PickerAnimationRunner;

// The compact picker's offer of a newer version: a 40-pt circle in the accent colour with a white
// download glyph, widening into a capsule that reads "Update" while the pointer rests on it. The
// first showing for a version lets it emerge (a small dot left of its place springs to full size,
// then its colour fades in); later showings, and reduced motion, show it at once. The widget is
// its 104 × 40 frame plus a margin on every side for the glow; `placeFrame` positions the frame.
// Main thread.
class PickerUpdateOfferButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameWidth = 104;
    static constexpr int kHeight = 40;
    static constexpr int kGlowMargin = 8;
    static constexpr int kHiddenLeadingInset = -36;
    static constexpr int kCollapsedSize = 16;

    // `claimIntroduction` answers whether this showing is the version's first (true at most once
    // per version); it is asked once, on the first showing, even when no animation follows.
    PickerUpdateOfferButton(QString version, std::function<bool()> claimIntroduction,
                            std::function<void()> action, MotionPreference &motion,
                            QWidget *parent = nullptr);
    ~PickerUpdateOfferButton() override;

    void placeFrame(QPoint frameTopLeft);

    [[nodiscard]] bool hasEmerged() const { return hasEmerged_; }
    [[nodiscard]] bool isColoured() const { return isColoured_; }
    [[nodiscard]] bool isHovering() const { return isHovering_; }
    // The capsule as drawn now, in widget coordinates.
    [[nodiscard]] QRectF capsuleRect() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void emerge();
    void setHovering(bool hovering);
    [[nodiscard]] double expandedWidth() const;

    QString version_;
    std::function<bool()> claimIntroduction_;
    std::function<void()> action_;
    MotionPreference &motion_;
    bool hasClaimed_ = false;
    bool hasEmerged_ = false;
    bool isColoured_ = false;
    bool isHovering_ = false;
    bool isPressed_ = false;
    // 0 = the dot left of its place, 1 = full size in place; a spring may overshoot.
    double emergeProgress_ = 0;
    double fillOpacity_ = 0;
    // 0 = circle, 1 = capsule with the text.
    double hoverProgress_ = 0;
    double textOpacity_ = 0;
    PickerAnimationRunner *emergeRunner_ = nullptr;
    PickerAnimationRunner *colourRunner_ = nullptr;
    PickerAnimationRunner *hoverRunner_ = nullptr;
    PickerAnimationRunner *textRunner_ = nullptr;
};

} // namespace tavlo
