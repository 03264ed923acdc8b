#pragma once

#include <memory>

#include <QPointF>
#include <QWidget>

#include "settings/picker_preview_samples.h"

class QLabel;

namespace tavlo {

class CompactEmojiSuggestionView;
class EmojiGlyphCache;
class EmojiPickerState;
class MainQueue;
class MotionPreference;

// A live, inert copy of the picker's compact strip with five fixed emoji, in the window's colour
// scheme over a painted wallpaper (standard: a 160-pixel stage and a caption under it; floating: a
// 114-pixel stage, no wallpaper, no caption). The strip drifts a little toward the pointer and
// springs back when it leaves, unless the desktop asks for reduced motion; it takes no clicks.
// One accessible element, "Picker appearance preview", valued "Dark" or "Light". Main thread.
class PickerAppearancePreview : public QWidget {
    Q_OBJECT
public:
    using Presentation = PickerPreviewSamples::Presentation;

    struct Services {
        MainQueue &mainQueue;
        EmojiGlyphCache &glyphs;
        const MotionPreference &motion;
    };

    PickerAppearancePreview(Services services, Presentation presentation,
                            QWidget *parent = nullptr);
    ~PickerAppearancePreview() override;

    // Replaces the standard presentation's caption; the floating one has none.
    void setCaption(const QString &caption);
    [[nodiscard]] QString caption() const;
    [[nodiscard]] CompactEmojiSuggestionView *strip() const { return strip_; }
    [[nodiscard]] PickerPreviewSamples::Offset magneticOffset() const { return offset_; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] int stageHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeStrip();
    void setOffset(PickerPreviewSamples::Offset offset);

    Services services_;
    Presentation presentation_;
    std::unique_ptr<EmojiPickerState> state_;
    CompactEmojiSuggestionView *strip_ = nullptr;
    QLabel *caption_ = nullptr;
    PickerPreviewSamples::Offset offset_;
};

} // namespace tavlo
