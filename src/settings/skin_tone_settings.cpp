/*
 * Turns two stored texts into a switch and a tone, and writes them back. Reads go to the user
 * defaults on each call, with no copy kept here, and an unknown text is passed over just as "none"
 * is. Both writers store the remembered tone first and touch the active one after it.
 */
#include "settings/skin_tone_settings.h"

#include <optional>
#include <string>

#include "foundation/user_defaults.h"

namespace tavlo {

namespace {

std::optional<SkinTonePreference> storedTone(const UserDefaults &defaults, std::string_view key) {
    const auto text = defaults.string(key);
    return text ? parseSkinTonePreference(*text) : std::nullopt;
}

bool isCustom(std::optional<SkinTonePreference> tone) {
    return tone && *tone != SkinTonePreference::none;
}

} // namespace

SkinToneSettings::SkinToneSettings(UserDefaults &userDefaults) : userDefaults_(userDefaults) {}

bool SkinToneSettings::isEnabled() const { return isCustom(storedTone(userDefaults_, kSkinToneKey)); }

SkinTonePreference SkinToneSettings::customTone() const {
    if (const auto active = storedTone(userDefaults_, kSkinToneKey); isCustom(active)) {
        return *active;
    }
    if (const auto last = storedTone(userDefaults_, kLastCustomSkinToneKey); isCustom(last)) {
        return *last;
    }
    return kFallbackCustomTone;
}

SkinTonePreference SkinToneSettings::exampleTone() const {
    return isEnabled() ? customTone() : SkinTonePreference::none;
}

void SkinToneSettings::setEnabled(bool enabled) {
    // Read before anything is written: switching off keeps the tone that was active.
    const auto tone = std::string(rawValue(customTone()));
    // Written when switching on as well: with neither text stored, medium-dark goes into both.
    userDefaults_.set(kLastCustomSkinToneKey, tone);
    userDefaults_.set(kSkinToneKey, enabled ? tone : std::string(rawValue(SkinTonePreference::none)));
}

void SkinToneSettings::select(SkinTonePreference tone) {
    // Storing `none` would wipe the remembered tone and, while on, turn the switch off.
    if (tone == SkinTonePreference::none) {
        return;
    }
    const auto raw = std::string(rawValue(tone));
    userDefaults_.set(kLastCustomSkinToneKey, raw);
    // Reads only the active tone, so remembering a choice while off does not switch it on.
    if (isEnabled()) {
        userDefaults_.set(kSkinToneKey, raw);
    }
}

} // namespace tavlo
