#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavlo {

class UserDefaults;

// The skin tone in which toned emoji are shown and inserted. The case's position is its tone number
// (0 = the emoji's base form, 1..5 = the modifiers U+1F3FB..U+1F3FF). Stored by raw value under
// "skinTone". Any thread (plain values); reading the stored value follows the defaults' thread.
enum class SkinTonePreference { none, light, mediumLight, medium, mediumDark, dark };

inline constexpr std::string_view kSkinToneKey = "skinTone";

inline constexpr std::array<SkinTonePreference, 6> kAllSkinTonePreferences = {
    SkinTonePreference::none,   SkinTonePreference::light,      SkinTonePreference::mediumLight,
    SkinTonePreference::medium, SkinTonePreference::mediumDark, SkinTonePreference::dark};

[[nodiscard]] std::string_view rawValue(SkinTonePreference tone);
// Exact, case-sensitive match of a raw value; anything else gives nothing.
[[nodiscard]] std::optional<SkinTonePreference> parseSkinTonePreference(std::string_view raw);
[[nodiscard]] constexpr int toneNumber(SkinTonePreference tone) { return static_cast<int>(tone); }

// The stored tone; `none` when the key is missing or holds anything but a raw value.
[[nodiscard]] SkinTonePreference storedSkinTonePreference(const UserDefaults &defaults);

} // namespace tavlo
