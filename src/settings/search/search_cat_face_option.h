#pragma once

#include <string_view>

#include "search/search_providers.h"

namespace tavlo {

class UserDefaults;

// The switch that keeps the cat-face expressions out of search results and the emoji browser. Its
// readers (the search engine, the browser, the favorites chooser) read the key whenever they need
// it, so a change takes effect from the next search without a message. Main thread.
namespace SearchCatFaceOption {
inline constexpr std::string_view kKey = kHideCatFaceExpressionsKey;
inline constexpr std::string_view kTitle = "Hide cat-face expressions";
inline constexpr std::string_view kSubtitle = "Guess you\u2019re more of a dog person!";
inline constexpr std::string_view kTooltip =
    "\U0001F63A\U0001F638\U0001F639\U0001F63B\U0001F63C\U0001F63D\U0001F640\U0001F63F\U0001F63E";

// A missing or non-Boolean value reads as off.
[[nodiscard]] bool isOn(const UserDefaults &defaults);
void setOn(UserDefaults &defaults, bool on);
} // namespace SearchCatFaceOption

} // namespace tavlo
