/*
 * Shows a suggestion strip filled with sample emoji on a stage and shifts it as the pointer moves.
 * The constructor loads the samples into a private picker state, builds the strip on it and fixes
 * the widget's height. Pointer events pass through setOffset, which ignores an unchanged offset
 * and otherwise calls placeStrip. Resizing and a new caption call placeStrip directly, so the
 * geometry of strip and caption is set in one place. The wallpaper is painted by the widget
 * itself, behind these children.
 */
#include "settings/view/picker_appearance_preview.h"

#include <cmath>

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "picker/emoji_picker_state.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/compact_emoji_suggestion_view.h"
#include "ui_kit/view/settings_label.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

namespace {

constexpr int kCaptionSpacing = 12;
constexpr qreal kWallpaperRadius = 16;
// Used for painting only; the layout takes its height from stageHeight. The two must agree, or the
// strip is no longer centred on the wallpaper.
constexpr qreal kStandardWallpaperHeight = 160;

// The stand-in for a desktop picture: soft colour fields, dusk blue in dark, morning sky in light.
void paintWallpaper(QPainter &painter, const QRectF &rect, bool dark) {
    QLinearGradient sky(rect.topLeft(), rect.bottomRight());
    if (dark) {
        sky.setColorAt(0, QColor(28, 36, 64));
        sky.setColorAt(0.55, QColor(58, 46, 98));
        sky.setColorAt(1, QColor(22, 60, 82));
    } else {
        sky.setColorAt(0, QColor(170, 206, 250));
        sky.setColorAt(0.55, QColor(214, 196, 246));
        sky.setColorAt(1, QColor(252, 214, 190));
    }
    painter.fillRect(rect, sky);
    // The colour is taken by value so its alpha can be set to zero for the outer stop. Keeping the
    // same red, green and blue lets the glow fade without a dark rim. Beyond the radius the last
    // stop continues, so filling the whole rectangle adds nothing there.
    const auto glow = [&](QPointF centre, qreal radius, QColor colour) {
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0, colour);
        colour.setAlpha(0);
        gradient.setColorAt(1, colour);
        painter.fillRect(rect, gradient);
    };
    // On a 400 by 160 rectangle at the origin, this glow is centred at (80, 136) with radius 160,
    // and the next at (340, 24) with radius 144.
    glow(rect.topLeft() + QPointF(rect.width() * 0.2, rect.height() * 0.85), rect.height(),
         dark ? QColor(90, 60, 160, 150) : QColor(255, 255, 255, 170));
    glow(rect.topLeft() + QPointF(rect.width() * 0.85, rect.height() * 0.15), rect.height() * 0.9,
         dark ? QColor(30, 110, 150, 140) : QColor(255, 236, 200, 190));
}

} // namespace

PickerAppearancePreview::PickerAppearancePreview(Services services, Presentation presentation,
                                                 QWidget *parent)
    : QWidget(parent), services_(services), presentation_(presentation),
      state_(std::make_unique<EmojiPickerState>(services.mainQueue)) {
    // Without tracking, Qt reports moves only while a button is held. Moves over the strip arrive
    // here as well, because the strip lets mouse events through.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Picker appearance preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    state_->setSuggestions(PickerPreviewSamples::results(), "preview");
    strip_ = new CompactEmojiSuggestionView(
        *state_,
        {services_.glyphs, services_.motion,
         [](const Emoji &emoji) { return std::optional<std::string>(emoji.unicode); }},
        this);
    // The preview shows the picker; it is no picker.
    strip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps the strip out of the Tab order.
    strip_->setFocusPolicy(Qt::NoFocus);
    strip_->setDrawsBackground(true);
    if (presentation_ == Presentation::standard) {
        caption_ = new SettingsLabel(QStringLiteral("A preview of your picker"),
                                     SettingsTextStyle::callout, SettingsLabel::Tone::secondary,
                                     this, false);
        caption_->setAlignment(Qt::AlignCenter);
    }
    // Must follow the creation of the caption, whose height sizeHint adds.
    setFixedHeight(sizeHint().height());
}

// Defined here because the header only declares EmojiPickerState, and deleting it through the
// unique_ptr needs the complete type.
PickerAppearancePreview::~PickerAppearancePreview() = default;

void PickerAppearancePreview::setCaption(const QString &caption) {
    if (caption_ == nullptr) {
        return;
    }
    caption_->setText(caption);
    // A longer or shorter text can change the height. If it does not, no resize event follows, so
    // the caption is placed explicitly below.
    setFixedHeight(sizeHint().height());
    placeStrip();
}

QString PickerAppearancePreview::caption() const {
    return caption_ != nullptr ? caption_->text() : QString();
}

int PickerAppearancePreview::stageHeight() const {
    return static_cast<int>(presentation_ == Presentation::standard
                                ? PickerPreviewSamples::kStandardStageHeight
                                : PickerPreviewSamples::kFloatingStageHeight);
}

// With a stage of 160 and a caption 18 high, the height is 160 + 12 + 18 = 190; without a caption
// it is the stage alone.
QSize PickerAppearancePreview::sizeHint() const {
    int height = stageHeight();
    if (caption_ != nullptr) {
        height += kCaptionSpacing + caption_->sizeHint().height();
    }
    return {static_cast<int>(PickerPreviewSamples::kStripWidth), height};
}

void PickerAppearancePreview::placeStrip() {
    const auto stripSize = strip_->sizeHint();
    const qreal width = PickerPreviewSamples::kStripWidth;
    const qreal stage = stageHeight();
    // The strip's frame is centred on a standard stage and at the top of a floating one; the
    // capsule sits at the frame's top, so the drop centres it on the stage.
    const qreal top =
        presentation_ == Presentation::standard ? (stage - stripSize.height()) / 2 : 0;
    // The offset is added before rounding, so fractions are rounded once. In a widget 500 wide, a
    // strip 300 wide with offset 4 starts at 100 + 4 = 104. On a standard stage of 160, a strip
    // 100 high has its top at 30 before drop and offset.
    strip_->setGeometry(
        static_cast<int>(std::lround((this->width() - width) / 2 + offset_.width)),
        static_cast<int>(std::lround(top + PickerPreviewSamples::kStripDrop + offset_.height)),
        static_cast<int>(width), stripSize.height());
    if (caption_ != nullptr) {
        caption_->setGeometry(0, stageHeight() + kCaptionSpacing, this->width(),
                              caption_->sizeHint().height());
    }
}

void PickerAppearancePreview::setOffset(PickerPreviewSamples::Offset offset) {
    // Pointer moves come often and many give the same offset, such as repeated resets to zero;
    // those need no new layout.
    if (offset == offset_) {
        return;
    }
    offset_ = offset;
    placeStrip();
}

void PickerAppearancePreview::paintEvent(QPaintEvent *) {
    if (presentation_ != Presentation::standard) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels: at a width of 400 the
    // rectangle runs from 0.5 to 399.5 and the pen covers 0 to 400.
    const QRectF stage(0.5, 0.5, width() - 1, kStandardWallpaperHeight - 1);
    QPainterPath shape;
    shape.addRoundedRect(stage, kWallpaperRadius, kWallpaperRadius);
    painter.setPen(Qt::NoPen);
    // The shadow is the same shape two pixels lower, drawn first so that the wallpaper covers all
    // but its lower edge.
    painter.setBrush(QColor(0, 0, 0, 20));
    painter.drawPath(shape.translated(0, 2));
    // The clip rounds the wallpaper's corners and is lifted before the outline, since it would cut
    // off the outer half of that stroke.
    painter.save();
    painter.setClipPath(shape);
    paintWallpaper(painter, stage, isDarkPalette(palette()));
    painter.restore();
    auto outline = primaryTextColor(palette());
    outline.setAlphaF(0.08);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void PickerAppearancePreview::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeStrip();
}

void PickerAppearancePreview::mouseMoveEvent(QMouseEvent *event) {
    // Asked on every move, so a changed preference takes effect at the next one and also brings a
    // shifted strip back.
    if (services_.motion.reducesMotion()) {
        setOffset({});
        return;
    }
    const auto at = event->position();
    // The caption lies below the stage, so a pointer there counts as having left it.
    if (at.y() > stageHeight()) {
        setOffset({});
        return;
    }
    setOffset(PickerPreviewSamples::magneticOffset(at.x(), at.y(), width(), stageHeight(),
                                                   presentation_));
}

void PickerAppearancePreview::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    // No further moves arrive once the pointer is outside, so the strip has to be put back here.
    setOffset({});
}

void PickerAppearancePreview::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        setAccessibleDescription(isDarkPalette(palette()) ? QStringLiteral("Dark")
                                                          : QStringLiteral("Light"));
        // The wallpaper and outline colours are picked from the palette while painting, so a new
        // palette needs a repaint.
        update();
    }
}

} // namespace tavlo
