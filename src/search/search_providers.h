#pragma once

#include "search/emoji_search_engine.h"

#include <string_view>

namespace tavlo {

class CustomAliasStore;
class FavoriteEmojiStore;
class HiddenEmojiStore;
class UserDefaults;

// The settings key of the "hide cat-face expressions" choice.
inline constexpr std::string_view kHideCatFaceExpressionsKey = "hideCatFaceExpressions";

// The engine's providers read from the user's stores and settings at each search, so a change is seen
// by the next query. The stores and defaults outlive the engine. Main thread.
[[nodiscard]] EmojiSearchEngine::Providers
storeBackedSearchProviders(const UserDefaults &defaults, const HiddenEmojiStore &hidden,
                           const FavoriteEmojiStore &favorites, const CustomAliasStore &aliases);

} // namespace tavlo
