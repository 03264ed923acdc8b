/*
 * Answers questions about one emoji and changes its favorite or hidden state through three stores,
 * holding no emoji data itself. Each call to facts reads the stores afresh, and the source given
 * at construction goes with the changes that are to be reported.
 */
#include "personal/emoji_customization.h"

#include <algorithm>

#include "catalog/emoji.h"
#include "personal/custom_alias_store.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"

namespace tavlo {

StoredEmojiCustomization::StoredEmojiCustomization(FavoriteEmojiStore &favoritesStore,
                                                   HiddenEmojiStore &hiddenStore,
                                                   CustomAliasStore &aliasesStore,
                                                   AnalyticsSource source)
    : favoritesStore_(favoritesStore), hiddenStore_(hiddenStore), aliasesStore_(aliasesStore),
      source_(source) {}

EmojiCustomization::Facts StoredEmojiCustomization::facts(const Emoji &emoji) const {
    // Favorites are matched by id alone, so a copy of the emoji whose other fields differ still
    // counts.
    const auto &favorites = favoritesStore_.favorites().value();
    // Filled by position, so the values must follow the order in which Facts declares its members.
    return EmojiCustomization::Facts{
        std::any_of(favorites.begin(), favorites.end(),
                    [&](const Emoji &favorite) { return favorite.id == emoji.id; }),
        favorites.size() < FavoriteEmojiStore::kMaxFavorites,
        static_cast<int>(aliasesStore_.entriesForEmojiID(emoji.id).size())};
}

void StoredEmojiCustomization::toggleFavorite(const Emoji &emoji) {
    // This reference is not used after the store is changed, when it may no longer show the list
    // the decision was based on.
    const auto &favorites = favoritesStore_.favorites().value();
    if (std::any_of(favorites.begin(), favorites.end(),
                    [&](const Emoji &favorite) { return favorite.id == emoji.id; })) {
        favoritesStore_.remove(emoji.id, source_);
    } else {
        favoritesStore_.add(emoji, source_);
    }
}

void StoredEmojiCustomization::hide(const Emoji &emoji) {
    // The favorite and the aliases go silently: hiding is the one change the user made.
    favoritesStore_.remove(emoji.id, std::nullopt);
    aliasesStore_.removeAll(emoji.id);
    hiddenStore_.hide(emoji, source_);
}

} // namespace tavlo
