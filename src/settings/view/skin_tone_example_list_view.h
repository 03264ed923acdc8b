#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <string>

#include "settings/skin_tone_examples.h"

namespace tavlo {

class EmojiGlyphCache;
class MainQueue;
class MotionPreference;

// The six example emoji of a skin tone, side by side (4 pixels apart), in the colour emoji font.
// A new tone reaches them one slot after another (`SkinToneExamples`); each changed glyph
// cross-fades and pops (shrinks to 0.86, springs to 1.08, settles at 1) unless the desktop asks for
// reduced motion. A view made with a tone shows it at once. It never writes a setting. Main thread.
class SkinToneExampleListView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 4;
    static constexpr auto kPopDuration = std::chrono::milliseconds{320};

    SkinToneExampleListView(MainQueue &mainQueue, EmojiGlyphCache &glyphs,
                            MotionPreference *motion, SkinTonePreference tone, int glyphPixelSize,
                            QWidget *parent = nullptr);

    void setSkinTone(SkinTonePreference tone);
    [[nodiscard]] const SkinToneExamples::Glyphs &displayed() const { return examples_.displayed(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Slot {
        std::string previous;
        QElapsedTimer changedAt; // invalid: at rest
    };
    [[nodiscard]] bool reducesMotion() const;
    [[nodiscard]] int glyphBox() const;

    SkinToneExamples examples_;
    EmojiGlyphCache &glyphs_;
    MotionPreference *motion_;
    int glyphPixelSize_;
    std::array<Slot, SkinToneExamples::kCount> slots_;
    QTimer frames_;
};

} // namespace tavlo
