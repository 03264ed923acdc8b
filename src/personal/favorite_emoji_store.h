#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ports/usage_analytics_action.h"
#include "catalog/emoji.h"
#include "foundation/property.h"
#include "personal/stored_value_backup.h"

namespace tavlo {

class NotificationHub;
class UserDefaults;

// The user's favorites, in the user's order, at most 30, stored as emoji ids under
// "favoriteEmojiIDs". A change made with an analytics source is posted as a customization action
// after it is saved; without a source (changes on the user's behalf) it is only saved. An operation
// that changes nothing neither saves nor posts.
//
// Stored ids that the emoji list does not know (an older or damaged catalog) are not listed but are
// kept, in place after the favorite they followed, and written back with every save. A stored value
// that is not a list of ids is kept under "favoriteEmojiIDs.backup" before the first save.
// Main thread.
class FavoriteEmojiStore {
public:
    static constexpr std::string_view kStorageKey = "favoriteEmojiIDs";
    static constexpr std::size_t kMaxFavorites = 30;

    // Loads at once; more than 30 stored favorites are cut to the first 30 and saved.
    FavoriteEmojiStore(UserDefaults &userDefaults, NotificationHub &hub,
                       std::span<const Emoji> emojis);
    FavoriteEmojiStore(const FavoriteEmojiStore &) = delete;
    FavoriteEmojiStore &operator=(const FavoriteEmojiStore &) = delete;

    [[nodiscard]] const Property<std::vector<Emoji>> &favorites() const { return favorites_; }

    void add(const Emoji &emoji, std::optional<AnalyticsSource> source);
    void remove(std::string_view emojiID, std::optional<AnalyticsSource> source);
    // `to` is clamped to the list; a favorite already there stays put without a save.
    void move(std::string_view emojiID, long to, std::optional<AnalyticsSource> source);
    void moveBy(std::string_view emojiID, long offset, std::optional<AnalyticsSource> source);

    // The stored favorites resolved against `emojis`, in stored order, repeated and unknown ids
    // left out.
    [[nodiscard]] static std::vector<Emoji> load(const UserDefaults &defaults,
                                                 std::span<const Emoji> emojis);
    // What the picker offers for an empty query: nothing when the empty-search behaviour names
    // another list, else the first 30 stored favorites. Read from the defaults at every call.
    [[nodiscard]] static std::vector<Emoji> emptySearchFavorites(const UserDefaults &defaults,
                                                                 std::span<const Emoji> emojis);

private:
    // A stored id the emoji list lacks, with the id of the resolved favorite it followed.
    struct Unresolved {
        std::optional<std::string> after;
        std::string id;
    };

    void save();
    void setFavorites(std::vector<Emoji> favorites);
    void report(AnalyticsChange change, std::optional<AnalyticsSource> source);

    UserDefaults &userDefaults_;
    NotificationHub &hub_;
    Property<std::vector<Emoji>> favorites_;
    std::vector<Unresolved> unresolved_;
    StoredValueBackup backup_; // a stored value of another type, kept before the first save
};

} // namespace tavlo
