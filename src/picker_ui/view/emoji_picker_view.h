#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/emoji.h"
#include "foundation/signal.h"

namespace tavlo {

class CompactEmojiSuggestionView;
class EmojiActionMenuView;
class EmojiGlyphCache;
class ExpandedEmojiPickerView;
class MainQueue;
class MotionPreference;
class PickerAnimationRunner;
class PickerUpdateOfferButton;
class PopoverPanel;

// The root of the picker window: the painted surface that morphs between the compact capsule and
// the expanded browser's rounded rectangle, and over it, as the picker state and the panel's
// presentation say, the compact strip, the browser (masked by the morphing surface, blurred while an
// action menu covers it), the action menu at its compact or expanded place, and the update offer
// beside the strip. It owns no model data and reports user choices to the panel. Main thread.
class EmojiPickerView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        EmojiGlyphCache &glyphs;
        MotionPreference &motion;
        MainQueue &mainQueue;
        std::function<std::optional<std::string>(const Emoji &)> displayText;
    };

    static constexpr double kCapsuleHeight = 60;
    static constexpr double kCapsuleRadius = 30;
    static constexpr double kExpandedRadius = 18;

    EmojiPickerView(PopoverPanel &panel, Services services, QWidget *parent = nullptr);
    ~EmojiPickerView() override;

    // The surface as drawn now (mid-animation included), window-local.
    [[nodiscard]] QRectF surfaceRect() const { return surface_; }
    [[nodiscard]] double surfaceRadius() const { return radius_; }
    // The surface as the presentation asks for it, without animation.
    [[nodiscard]] QRectF targetSurfaceRect() const;
    // What the window shows: surface, menu and update offer; the window's shape without a compositor.
    [[nodiscard]] QPainterPath visibleShape() const;
    void setOnShapeChange(std::function<void()> onChange) { onShapeChange_ = std::move(onChange); }
    // The entry slide: the content sits this many points low and rises to 0.
    void setEntryOffset(double offset);
    // Places every layer at the presentation's frames now.
    void layoutLayers();

    [[nodiscard]] CompactEmojiSuggestionView *compactView() const;
    [[nodiscard]] ExpandedEmojiPickerView *expandedView() const;
    [[nodiscard]] EmojiActionMenuView *menuView() const;
    [[nodiscard]] PickerUpdateOfferButton *updateButton() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void presentationDidChange();
    void stateExpansionDidChange();
    void menuDidChange();
    void updateOfferDidChange();
    void setSurface(const QRectF &rect, double radius);
    void makeCompactLayer(bool animated);
    void makeExpandedLayer(bool animated);
    void retire(QWidget *layer, double seconds);
    void fadeIn(QWidget *layer, double seconds, double delay);
    void maskExpandedLayer();
    [[nodiscard]] bool reducesMotion() const;

    PopoverPanel &panel_;
    Services services_;
    QRectF surface_;
    double radius_ = kCapsuleRadius;
    double entryOffset_ = 0;
    PickerAnimationRunner *surfaceRunner_ = nullptr;
    PickerAnimationRunner *blurRunner_ = nullptr;
    QPointer<CompactEmojiSuggestionView> compact_;
    QPointer<ExpandedEmojiPickerView> expanded_;
    QPointer<EmojiActionMenuView> menu_;
    QPointer<PickerUpdateOfferButton> updateButton_;
    std::function<void()> onShapeChange_;
    std::vector<Connection> connections_;
};

} // namespace tavlo
