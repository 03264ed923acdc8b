/*
 * Wires the picker controller to the shared services through lambdas that do their reading when
 * called. The factory fills one struct of functions, and two helpers build the visibility filter
 * and the favorites lookup; the latter resolves favorites through the catalogue function it is
 * handed. References to the services are captured, not their contents, so building the struct
 * reads nothing from them.
 */
#include "picker/emoji_picker_data_sources.h"

#include <utility>

#include "catalog/emoji_catalog.h"
#include "foundation/user_defaults.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "search/emoji_search_engine.h"
#include "search/emoji_visibility.h"

namespace tavlo {

EmojiPickerDataSources makeEmojiPickerDataSources(EmojiSearchEngine &engine,
                                                  const EmojiCatalog &catalog,
                                                  const UserDefaults &defaults,
                                                  const HiddenEmojiStore &hiddenStore) {
    EmojiPickerDataSources sources;
    sources.search = [&engine](std::string_view query, int limit) {
        // A limit of -1 cast straight to size_t would become a huge count; clamping first turns it
        // into 0.
        return engine.search(query, static_cast<std::size_t>(std::max(limit, 0)));
    };
    // The spelled-out return type keeps this a reference; a deduced one would copy the value and
    // return a temporary.
    sources.availability = [&catalog]() -> const EmojiAvailability & {
        return catalog.availability().value();
    };
    sources.catalogue = [&catalog]() -> const std::vector<Emoji> & {
        return catalog.allEmojis().value();
    };
    sources.favorites = emptySearchFavoritesSource(defaults, sources.catalogue);
    sources.visibleEmojis = browserVisibility(defaults, hiddenStore);
    return sources;
}

EmojiPickerController::VisibilityFunction browserVisibility(const UserDefaults &defaults,
                                                            const HiddenEmojiStore &hiddenStore) {
    return [&defaults, &hiddenStore](std::vector<Emoji> emojis) {
        EmojiVisibility visibility;
        // An unset preference counts as false, so cat faces stay listed.
        visibility.hidesCatFaceExpressions =
            defaults.boolValue(kHideCatFaceExpressionsKey).value_or(false);
        const auto &hidden = hiddenStore.hiddenIDs().value();
        visibility.hiddenEmojiIDs.insert(hidden.begin(), hidden.end());
        return visibility.visibleEmojis(std::move(emojis));
    };
}

EmojiPickerController::FavoritesFunction
emptySearchFavoritesSource(const UserDefaults &defaults,
                           EmojiPickerController::CatalogueFunction catalogue) {
    return [&defaults, catalogue = std::move(catalogue)] {
        return FavoriteEmojiStore::emptySearchFavorites(defaults, catalogue());
    };
}

} // namespace tavlo
