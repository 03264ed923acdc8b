#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "foundation/main_queue.h"
#include "personal/skin_tone_preference.h"

namespace tavlo {

// The six example emoji shown in a skin tone, and how a change of tone reaches them: one slot after
// another, 60 ms apart, so each glyph visibly "pops" into the new tone. A slot whose glyph is
// already right does not change but still takes its step. A newer tone stops the running change
// before its next slot and goes on from whatever is shown, mixed tones included. Under reduce
// motion all six change in one step. The delays run on the injected main queue. Main thread.
class SkinToneExamples {
public:
    static constexpr std::size_t kCount = 6;
    static constexpr auto kStep = std::chrono::milliseconds{60};
    using Glyphs = std::array<std::string, kCount>;
    // Called with the slot that changed; every slot when all changed at once.
    using SlotChanged = std::function<void(std::size_t slot)>;

    // Waving hand, thumbs up, clapping hands, folded hands, flexed biceps, person shrugging.
    static const std::array<std::string, kCount> &baseGlyphs();
    // Each base glyph followed by the tone's modifier (nothing for `none`), drawable or not.
    [[nodiscard]] static Glyphs exampleEmoji(SkinTonePreference tone);

    // Starts showing `tone` at once, without animation.
    SkinToneExamples(MainQueue &mainQueue, SkinTonePreference tone);
    SkinToneExamples(const SkinToneExamples &) = delete;
    SkinToneExamples &operator=(const SkinToneExamples &) = delete;

    [[nodiscard]] const Glyphs &displayed() const { return displayed_; }
    [[nodiscard]] bool isChanging() const { return step_.isScheduled(); }
    void setOnSlotChanged(SlotChanged handler) { onSlotChanged_ = std::move(handler); }
    void setTone(SkinTonePreference tone, bool reduceMotion);

private:
    void advance(std::size_t slot);

    MainQueue &mainQueue_;
    Glyphs displayed_;
    Glyphs target_;
    SlotChanged onSlotChanged_;
    ScheduledTask step_;
};

} // namespace tavlo
