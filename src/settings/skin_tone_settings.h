#pragma once

#include <string_view>

#include "personal/skin_tone_preference.h"

namespace tavlo {

class UserDefaults;

// The custom skin-tone switch and tone choice, kept over two stored texts: "skinTone" (the tone the
// program applies; "none" means off) and "lastCustomSkinTone" (the tone that switching on applies).
// The two values are the whole state, so every reader sees a change at once. A text that is no
// tone counts as off ("skinTone") or as absent ("lastCustomSkinTone"). Main thread.
class SkinToneSettings {
public:
    static constexpr std::string_view kLastCustomSkinToneKey = "lastCustomSkinTone";
    static constexpr SkinTonePreference kFallbackCustomTone = SkinTonePreference::mediumDark;

    explicit SkinToneSettings(UserDefaults &userDefaults);

    // On exactly while "skinTone" holds one of the five tones.
    [[nodiscard]] bool isEnabled() const;
    // The tone shown as chosen: the active one, else the last custom one, else medium-dark.
    [[nodiscard]] SkinTonePreference customTone() const;
    // The tone examples are shown in: the custom tone while on, else none.
    [[nodiscard]] SkinTonePreference exampleTone() const;
    // Remembers the custom tone, then applies it (on) or "none" (off).
    void setEnabled(bool enabled);
    // Remembers the tone, and applies it too while on; `none` is ignored.
    void select(SkinTonePreference tone);

private:
    UserDefaults &userDefaults_;
};

} // namespace tavlo
