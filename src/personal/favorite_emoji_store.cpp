/*
 * Turns the stored list of favorite ids into emoji and writes it back after an edit. The
 * constructor resolves the ids against the emoji list once and splits them into the published
 * favorites and the kept unknown ids, while the static readers resolve afresh from the defaults
 * and need no store. An edit changes a copy of the published list, publishes it, saves, and then
 * reports. The order matters because saving reads the published list, not the copy.
 */
#include "personal/favorite_emoji_store.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/empty_search_behavior.h"

namespace tavlo {
namespace {

struct Resolved {
    std::vector<Emoji> emojis;
    // Unknown ids with the resolved id before them (none: they led the array).
    std::vector<std::pair<std::optional<std::string>, std::string>> unknown;
};

// Walks the stored ids in order and looks each up by id. Stored a, x, b, a with x unknown gives
// the emoji a, b and the unknown pair (a, x); the second a is dropped. A missing value, or one
// that is not a list, reads as empty.
Resolved resolve(const UserDefaults &defaults, std::string_view key,
                 std::span<const Emoji> emojis) {
    std::unordered_map<std::string_view, const Emoji *> index;
    for (const auto &emoji : emojis) {
        // The index holds views and pointers into `emojis`, so the span must outlive it. When two
        // emoji share an id, emplace keeps the first.
        index.emplace(emoji.id, &emoji);
    }
    Resolved resolved;
    std::unordered_set<std::string> seen;
    std::optional<std::string> previous;
    for (const auto &id : defaults.stringList(key).value_or(std::vector<std::string>{})) {
        if (!seen.insert(id).second) {
            continue;
        }
        if (const auto found = index.find(id); found != index.end()) {
            resolved.emojis.push_back(*found->second);
            // Advances only on a resolved id, so several unknown ids in a row share one anchor and
            // keep their order by their place in `unknown`.
            previous = id;
        } else {
            resolved.unknown.emplace_back(previous, id);
        }
    }
    return resolved;
}

} // namespace

FavoriteEmojiStore::FavoriteEmojiStore(UserDefaults &userDefaults, NotificationHub &hub,
                                       std::span<const Emoji> emojis)
    : userDefaults_(userDefaults), hub_(hub) {
    // The raw value has to be captured before the save further down can replace it.
    if (const auto stored = userDefaults_.value(kStorageKey);
        stored && !userDefaults_.stringList(kStorageKey)) {
        backup_.remember(kStorageKey, *stored);
    }
    auto resolved = resolve(userDefaults_, kStorageKey, emojis);
    for (auto &[after, id] : resolved.unknown) {
        unresolved_.push_back({std::move(after), std::move(id)});
    }
    // Unknown ids do not count towards the cap. They must already be in `unresolved_` here, or
    // saving the cut list would drop them from storage.
    const bool overCap = resolved.emojis.size() > kMaxFavorites;
    if (overCap) {
        resolved.emojis.resize(kMaxFavorites);
    }
    favorites_.set(std::move(resolved.emojis));
    if (overCap) {
        save();
    }
}

std::vector<Emoji> FavoriteEmojiStore::load(const UserDefaults &defaults,
                                            std::span<const Emoji> emojis) {
    return resolve(defaults, kStorageKey, emojis).emojis;
}

std::vector<Emoji> FavoriteEmojiStore::emptySearchFavorites(const UserDefaults &defaults,
                                                            std::span<const Emoji> emojis) {
    // Missing or unrecognized text falls through to the favorites, the same default that
    // storedEmptySearchBehavior uses.
    if (const auto stored = defaults.string(kEmptySearchBehaviorKey)) {
        const auto behavior = parseEmptySearchBehavior(*stored);
        if (behavior && *behavior != EmptySearchBehavior::favorites) {
            return {};
        }
    }
    auto favorites = load(defaults, emojis);
    // `load` does not cap its result, and the stored list may not have been cut by a store yet.
    if (favorites.size() > kMaxFavorites) {
        favorites.resize(kMaxFavorites);
    }
    return favorites;
}

void FavoriteEmojiStore::add(const Emoji &emoji, std::optional<AnalyticsSource> source) {
    const auto &favorites = favorites_.value();
    if (favorites.size() >= kMaxFavorites ||
        std::any_of(favorites.begin(), favorites.end(),
                    [&](const Emoji &favorite) { return favorite.id == emoji.id; })) {
        return;
    }
    // `favorites` refers to the published list itself, so the change is made on a copy.
    auto updated = favorites;
    updated.push_back(emoji);
    // Once known again, the id is a favorite in its own right, not a kept stored id.
    std::erase_if(unresolved_, [&](const Unresolved &kept) { return kept.id == emoji.id; });
    favorites_.set(std::move(updated));
    save();
    report(AnalyticsChange::add, source);
}

void FavoriteEmojiStore::remove(std::string_view emojiID, std::optional<AnalyticsSource> source) {
    auto updated = favorites_.value();
    const auto found = std::find_if(updated.begin(), updated.end(),
                                    [&](const Emoji &favorite) { return favorite.id == emojiID; });
    if (found == updated.end()) {
        return;
    }
    // Kept ids that followed the removed favorite now follow the one before it.
    const auto before =
        found == updated.begin() ? std::nullopt : std::optional<std::string>((found - 1)->id);
    // With a, x, b, y stored and b removed, the anchor of y changes from b to a, and the next save
    // writes a, x, y. Removing the first favorite leaves no anchor, so its followers then lead the
    // list.
    for (auto &kept : unresolved_) {
        if (kept.after == emojiID) {
            kept.after = before;
        }
    }
    std::erase_if(updated, [&](const Emoji &favorite) { return favorite.id == emojiID; });
    favorites_.set(std::move(updated));
    save();
    report(AnalyticsChange::remove, source);
}

void FavoriteEmojiStore::move(std::string_view emojiID, long to,
                              std::optional<AnalyticsSource> source) {
    auto updated = favorites_.value();
    const auto found = std::find_if(updated.begin(), updated.end(),
                                    [&](const Emoji &favorite) { return favorite.id == emojiID; });
    if (found == updated.end()) {
        return;
    }
    const auto from = static_cast<long>(found - updated.begin());
    // With three favorites, 9 becomes 2 and -4 becomes 0. The list holds at least the found emoji,
    // so the upper bound is never below the lower one.
    const auto target = std::clamp(to, 0L, static_cast<long>(updated.size()) - 1);
    if (target == from) {
        return;
    }
    auto moving = std::move(*found);
    updated.erase(found);
    // The target counts positions after the removal: moving a to 2 in a, b, c, d leaves b, c, d
    // and then gives b, c, a, d. Anchors stay as they are, so a kept id travels with its favorite.
    updated.insert(updated.begin() + target, std::move(moving));
    favorites_.set(std::move(updated));
    save();
    report(AnalyticsChange::reorder, source);
}

void FavoriteEmojiStore::moveBy(std::string_view emojiID, long offset,
                                std::optional<AnalyticsSource> source) {
    const auto &favorites = favorites_.value();
    const auto found = std::find_if(favorites.begin(), favorites.end(),
                                    [&](const Emoji &favorite) { return favorite.id == emojiID; });
    if (found == favorites.end()) {
        return;
    }
    // The sum may lie outside the list; `move` clamps it, so shifting the first favorite by -1
    // changes nothing.
    move(emojiID, static_cast<long>(found - favorites.begin()) + offset, source);
}

void FavoriteEmojiStore::save() {
    // Kept ids go back after the favorite they followed; one whose favorite is gone goes last.
    const auto &favorites = favorites_.value();
    std::vector<std::string> ids;
    ids.reserve(favorites.size() + unresolved_.size());
    // Marks the kept ids already written, so the last loop adds only those whose anchor was not
    // found. Favorites a, b with x kept after a and y after a favorite that was cut give a, x, b,
    // y.
    std::vector<bool> placed(unresolved_.size(), false);
    auto placeAfter = [&](const std::optional<std::string> &anchor) {
        for (std::size_t i = 0; i < unresolved_.size(); ++i) {
            if (!placed[i] && unresolved_[i].after == anchor) {
                ids.push_back(unresolved_[i].id);
                placed[i] = true;
            }
        }
    };
    placeAfter(std::nullopt);
    for (const auto &favorite : favorites) {
        ids.push_back(favorite.id);
        placeAfter(favorite.id);
    }
    for (std::size_t i = 0; i < unresolved_.size(); ++i) {
        if (!placed[i]) {
            ids.push_back(unresolved_[i].id);
        }
    }
    // Must come before the write, which replaces the value the backup is there to preserve.
    backup_.writeBeforeOverwrite(userDefaults_, kStorageKey);
    userDefaults_.set(kStorageKey, std::move(ids));
}

void FavoriteEmojiStore::report(AnalyticsChange change, std::optional<AnalyticsSource> source) {
    if (!source) {
        return;
    }
    hub_.usageAnalyticsAction.notify(UsageAnalyticsAction{UsageAnalyticsAction::Customization{
        AnalyticsCustomization::favorites, change, *source, 1}});
}

} // namespace tavlo
