/*
 * Animates a row of example glyphs from one skin tone to the next. setSkinTone records the glyphs
 * on screen and hands the tone to examples_, which reports each changed slot; the report starts
 * that slot's clock. One shared timer requests repaints while any clock is valid, and paintEvent
 * works out scale and opacity from the elapsed time alone. With reduced motion no clock starts, so
 * the new glyph is simply painted at rest.
 */
#include "settings/view/skin_tone_example_list_view.h"

#include <QPainter>

#include <algorithm>

#include "picker_ui/motion_preference.h"
#include "picker_ui/view/emoji_glyph_cache.h"

namespace tavlo {

namespace {

constexpr qreal kCrossFadeMs = 120;
constexpr int kFrameMs = 16;

// The pop as keyframes over the 320 ms: down to 0.86 in 60 ms, up to 1.08 by 180 ms, back to 1.
qreal popScale(qreal ms) {
    // Fast at first, then slowing: halfway through a phase, 0.75 of its change is done. At 30 ms
    // the scale is 1 - 0.14 * 0.75 = 0.895. Each phase starts at the value where the previous one
    // ends, so the scale never jumps.
    const auto ease = [](qreal t) { return 1 - (1 - t) * (1 - t); };
    if (ms < 60) {
        return 1 - 0.14 * ease(ms / 60);
    }
    if (ms < 180) {
        return 0.86 + 0.22 * ease((ms - 60) / 120);
    }
    if (ms < 320) {
        return 1.08 - 0.08 * ease((ms - 180) / 140);
    }
    return 1;
}

} // namespace

SkinToneExampleListView::SkinToneExampleListView(MainQueue &mainQueue, EmojiGlyphCache &glyphs,
                                                 MotionPreference *motion, SkinTonePreference tone,
                                                 int glyphPixelSize, QWidget *parent)
    : QWidget(parent), examples_(mainQueue, tone), glyphs_(glyphs), motion_(motion),
      glyphPixelSize_(glyphPixelSize) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Examples"));
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, [this] {
        bool animating = false;
        for (auto &slot : slots_) {
            // A finished clock is invalidated, which paintEvent treats as at rest. The update
            // below also runs on the tick that stops the timer, so the last frame shows the
            // resting state.
            if (slot.changedAt.isValid() && slot.changedAt.elapsed() >= kPopDuration.count()) {
                slot.changedAt.invalidate();
            }
            animating = animating || slot.changedAt.isValid();
        }
        if (!animating) {
            frames_.stop();
        }
        update();
    });
    examples_.setOnSlotChanged([this](std::size_t index) {
        if (!reducesMotion()) {
            // Restarts the clock if the slot is still animating from an earlier change.
            slots_[index].changedAt.start();
            if (!frames_.isActive()) {
                frames_.start();
            }
        }
        update();
    });
}

void SkinToneExampleListView::setSkinTone(SkinTonePreference tone) {
    // What is on screen now is what each changing slot fades from.
    for (std::size_t index = 0; index < SkinToneExamples::kCount; ++index) {
        // Must come before setTone, which may replace the displayed glyphs.
        slots_[index].previous = examples_.displayed()[index];
    }
    examples_.setTone(tone, reducesMotion());
}

bool SkinToneExampleListView::reducesMotion() const {
    // Without a preference object the view animates.
    return motion_ != nullptr && motion_->reducesMotion();
}

int SkinToneExampleListView::glyphBox() const { return glyphPixelSize_ + 4; }

QSize SkinToneExampleListView::sizeHint() const {
    const auto count = static_cast<int>(SkinToneExamples::kCount);
    // At a glyph size of 24 the box is 28, so six slots take 6 * 28 + 5 * 4 = 188 pixels.
    return {count * glyphBox() + (count - 1) * kSpacing, glyphBox()};
}

void SkinToneExampleListView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto ratio = devicePixelRatioF();
    const auto box = glyphBox();
    for (std::size_t index = 0; index < SkinToneExamples::kCount; ++index) {
        const auto &slot = slots_[index];
        const QRectF cell(static_cast<qreal>(index) * (box + kSpacing), 0, box, box);
        // A slot at rest counts as 320 ms old, which gives scale 1 and full opacity.
        const qreal ms = slot.changedAt.isValid() ? static_cast<qreal>(slot.changedAt.elapsed())
                                                  : kPopDuration.count();
        const qreal scale = popScale(ms);
        const qreal fade = std::clamp(ms / kCrossFadeMs, 0.0, 1.0);
        const auto draw = [&](const std::string &glyph, qreal opacity) {
            const auto pixmap = glyphs_.glyph(glyph, glyphPixelSize_, ratio);
            if (pixmap.isNull() || opacity <= 0) {
                return;
            }
            // Device pixels become logical ones, then the pop scale applies, then the cache's box
            // size is fitted to this view's box.
            const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio() * scale *
                                (static_cast<qreal>(box) / EmojiGlyphCache::boxSize(glyphPixelSize_));
            painter.setOpacity(opacity);
            painter.drawPixmap(QRectF(cell.center() - QPointF(size.width(), size.height()) / 2, size),
                               pixmap, QRectF(pixmap.rect()));
        };
        // At 30 ms the old glyph is drawn at 0.75 and the new one over it at 0.25; from 120 ms
        // only the new one is drawn, while the pop goes on.
        if (fade < 1 && !slot.previous.empty()) {
            draw(slot.previous, 1 - fade);
        }
        draw(examples_.displayed()[index], fade);
    }
}

} // namespace tavlo
