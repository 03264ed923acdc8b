/*
 * Builds the callbacks through which the search engine reads settings and stores: each lambda
 * captures its source by reference and reads it when called, so none may be called after its
 * source is gone.
 */
#include "search/search_providers.h"

#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/empty_search_behavior.h"

namespace tavlo {

EmojiSearchEngine::Providers storeBackedSearchProviders(const UserDefaults &defaults,
                                                        const HiddenEmojiStore &hidden,
                                                        const FavoriteEmojiStore &favorites,
                                                        const CustomAliasStore &aliases) {
    EmojiSearchEngine::Providers providers;
    providers.hideCatFaceExpressions = [&defaults] {
        // A setting that was not stored counts as false.
        return defaults.boolValue(kHideCatFaceExpressionsKey).value_or(false);
    };
    providers.hiddenEmojiIDs = [&hidden] {
        // The set's transparent comparator lets a lookup by string view work without building a
        // string.
        const auto &ids = hidden.hiddenIDs().value();
        return std::set<std::string, std::less<>>(ids.begin(), ids.end());
    };
    providers.favoriteEmojis = [&favorites] { return favorites.favorites().value(); };
    providers.emptySearchBehavior = [&defaults] { return storedEmptySearchBehavior(defaults); };
    providers.customAliases = [&aliases] { return &aliases; };
    return providers;
}

} // namespace tavlo
