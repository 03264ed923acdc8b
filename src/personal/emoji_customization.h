#pragma once

#include "ports/usage_analytics_action.h"

namespace tavlo {

class CustomAliasStore;
class FavoriteEmojiStore;
class HiddenEmojiStore;
struct Emoji;

namespace EmojiCustomization {
// What is true of one emoji now. The hidden list is not consulted.
struct Facts {
    bool isFavorite = false;
    bool canAddFavorite = false; // fewer than 30 favorites, whether or not this one is among them
    int aliasCount = 0;
    friend bool operator==(const Facts &, const Facts &) = default;
};
} // namespace EmojiCustomization

// The answers and actions the emoji menu and the Search settings need for one emoji. Main thread.
class EmojiCustomizing {
public:
    virtual ~EmojiCustomizing() = default;
    [[nodiscard]] virtual EmojiCustomization::Facts facts(const Emoji &emoji) const = 0;
    virtual void toggleFavorite(const Emoji &emoji) = 0;
    // Drops the favorite and every alias of the emoji silently, then hides it: one report in all.
    virtual void hide(const Emoji &emoji) = 0;
};

// The facade over the favorites, hidden and alias stores it is given (the composition root passes
// the shared ones); every change it makes is reported with its `source`. Main thread.
class StoredEmojiCustomization final : public EmojiCustomizing {
public:
    StoredEmojiCustomization(FavoriteEmojiStore &favoritesStore, HiddenEmojiStore &hiddenStore,
                             CustomAliasStore &aliasesStore, AnalyticsSource source);

    [[nodiscard]] EmojiCustomization::Facts facts(const Emoji &emoji) const override;
    void toggleFavorite(const Emoji &emoji) override;
    void hide(const Emoji &emoji) override;

    [[nodiscard]] AnalyticsSource source() const { return source_; }

private:
    FavoriteEmojiStore &favoritesStore_;
    HiddenEmojiStore &hiddenStore_;
    CustomAliasStore &aliasesStore_;
    AnalyticsSource source_;
};

} // namespace tavlo
