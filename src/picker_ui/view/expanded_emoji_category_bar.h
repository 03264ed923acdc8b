#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <set>

#include "catalog/emoji_category.h"
#include "foundation/signal.h"
#include "picker_ui/category_hover_preview.h"
#include "picker_ui/view/painted_items_accessibility.h"

namespace tavlo {

class EmojiGlyphCache;
class EmojiPickerState;
class MainQueue;
class MotionPreference;
class PickerAnimationRunner;
class TooltipView;

// The capsule of eight category buttons that floats over the browser's bottom edge. The button of
// the highlighted category carries a shaded circle, a click jumps to the category, hovering grows
// a button and, after a short rest, previews the category: its title shows in a caption above the
// bar and its icon cycles. Without a preview the caption names the focused emoji while names are
// revealed. The widget is larger than the capsule by its shadow's margin; the caption is a sibling
// in the parent, placed by the bar. Main thread.
class ExpandedEmojiCategoryBar : public QWidget, public AccessiblePaintedItems {
    Q_OBJECT
public:
    static constexpr int kButtonSize = 33;
    static constexpr int kHorizontalPadding = 10;
    static constexpr int kVerticalPadding = 7;
    static constexpr int kShadowMargin = 14;
    static constexpr int kCaptionRise = 32;

    ExpandedEmojiCategoryBar(EmojiPickerState &state, EmojiGlyphCache &glyphs,
                             MotionPreference &motion, MainQueue &mainQueue,
                             std::function<void(EmojiCategory)> onJump, QWidget *parent);
    ~ExpandedEmojiCategoryBar() override;

    // The capsule's size (284 × 47) and where it sits inside the widget.
    [[nodiscard]] static QSize capsuleSize();
    [[nodiscard]] QRect capsuleRect() const;
    [[nodiscard]] QRect buttonRect(EmojiCategory category) const;
    // Moves the bar so that its capsule's bottom centre sits at a point of the parent.
    void placeCapsule(QPoint bottomCenter);

    [[nodiscard]] const CategoryHoverPreviewState &preview() const { return preview_.value(); }
    [[nodiscard]] bool isAvailable(EmojiCategory category) const;
    // The caption's text, or empty when none shows.
    [[nodiscard]] QString captionText() const;
    [[nodiscard]] TooltipView *caption() const;
    [[nodiscard]] QSize sizeHint() const override;

    // One button per category, named by its title.
    [[nodiscard]] std::vector<Item> accessibleItems() const override;
    void pressAccessibleItem(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    struct Button {
        double scale = 1;
        QString icon;
        QString previousIcon;
        double iconFade = 1;
        PickerAnimationRunner *scaleRunner = nullptr;
        PickerAnimationRunner *iconRunner = nullptr;
    };

    void setHoveredButton(std::optional<EmojiCategory> category);
    void click(EmojiCategory category);
    [[nodiscard]] std::optional<EmojiCategory> categoryAt(QPointF point) const;
    void previewDidChange();
    void animateScale(EmojiCategory category, double target);
    void syncIcons(std::optional<EmojiCategory> previousActive);
    void updateCaption();
    void placeCaption();
    void renderShadow();
    [[nodiscard]] bool reducesMotion() const;

    EmojiPickerState &state_;
    EmojiGlyphCache &glyphs_;
    MotionPreference &motion_;
    std::function<void(EmojiCategory)> onJump_;
    CategoryHoverPreview preview_;
    std::array<Button, 8> buttons_;
    std::set<EmojiCategory> available_;
    std::optional<EmojiCategory> hoveredButton_;
    std::optional<EmojiCategory> pressedButton_;
    QPointer<TooltipView> caption_;
    PickerAnimationRunner *captionRunner_ = nullptr;
    double captionProgress_ = 0;
    QPixmap shadow_;
    bool shadowDark_ = false;
    Connection sectionsConnection_;
    Connection highlightConnection_;
    Connection focusConnection_;
    Connection optionRevealConnection_;
    Connection hoverRevealConnection_;
    Connection menuConnection_;
    Connection motionConnection_;
};

} // namespace tavlo
