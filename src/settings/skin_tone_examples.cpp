/*
 * Changes a row of example emoji to a new skin tone, one slot after another. setTone() works out
 * the full target row, then advance() copies one slot, notifies the listener if it changed, and
 * schedules the next on the main queue. With reduced motion all slots change at once.
 */
#include "settings/skin_tone_examples.h"


namespace tavlo {

const std::array<std::string, SkinToneExamples::kCount> &SkinToneExamples::baseGlyphs() {
    static const std::array<std::string, kCount> glyphs{"\U0001F44B", "\U0001F44D", "\U0001F44F",
                                                        "\U0001F64F", "\U0001F4AA", "\U0001F937"};
    return glyphs;
}

SkinToneExamples::Glyphs SkinToneExamples::exampleEmoji(SkinTonePreference tone) {
    // U+1F3FB..U+1F3FF follow the tones' order.
    static const std::array<std::string_view, 6> modifiers{
        "", "\U0001F3FB", "\U0001F3FC", "\U0001F3FD", "\U0001F3FE", "\U0001F3FF"};
    Glyphs glyphs;
    for (std::size_t slot = 0; slot < kCount; ++slot) {
        // Tone number 2 appends U+1F3FC to the base emoji; 0 appends nothing and leaves it
        // unmodified.
        glyphs[slot] = baseGlyphs()[slot] + std::string(modifiers[static_cast<std::size_t>(toneNumber(tone))]);
    }
    return glyphs;
}

SkinToneExamples::SkinToneExamples(MainQueue &mainQueue, SkinTonePreference tone)
    : mainQueue_(mainQueue), displayed_(exampleEmoji(tone)), target_(displayed_) {}

void SkinToneExamples::setTone(SkinTonePreference tone, bool reduceMotion) {
    // Cancelling first keeps two runs from overlapping. A run cut short leaves mixed tones on
    // display, and the new one starts again at slot 0 from there.
    step_.cancel();
    target_ = exampleEmoji(tone);
    if (displayed_ == target_) {
        return;
    }
    if (reduceMotion) {
        for (std::size_t slot = 0; slot < kCount; ++slot) {
            if (displayed_[slot] != target_[slot]) {
                displayed_[slot] = target_[slot];
                if (onSlotChanged_) {
                    onSlotChanged_(slot);
                }
            }
        }
        return;
    }
    advance(0);
}

void SkinToneExamples::advance(std::size_t slot) {
    if (displayed_[slot] != target_[slot]) {
        displayed_[slot] = target_[slot];
        if (onSlotChanged_) {
            onSlotChanged_(slot);
        }
    }
    // The wait follows every slot, the last one included, so a change takes six full steps.
    step_ = mainQueue_.postAfter(kStep, [this, slot] {
        // This task has already fired, so its handle is cleared before advance() stores the next
        // one.
        step_ = ScheduledTask{};
        if (slot + 1 < kCount) {
            advance(slot + 1);
        }
    });
}

} // namespace tavlo
