/*
 * Keeps the hidden emoji as a published list in catalog order, together with a published set of
 * their ids for lookup. The constructor resolves the stored ids once and sets unknown ones aside.
 * Hiding and unhiding change the list, and saving then rebuilds the id set from it before writing,
 * so the set follows the list.
 */
#include "personal/hidden_emoji_store.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/emoji_catalog_order.h"

namespace tavlo {
namespace {

std::set<std::string> idsOf(const std::vector<Emoji> &emojis) {
    std::set<std::string> ids;
    for (const auto &emoji : emojis) {
        ids.insert(emoji.id);
    }
    return ids;
}

} // namespace

HiddenEmojiStore::HiddenEmojiStore(UserDefaults &userDefaults, NotificationHub &hub,
                                   std::span<const Emoji> emojis)
    : userDefaults_(userDefaults), hub_(hub) {
    if (const auto stored = userDefaults_.value(kStorageKey);
        stored && !userDefaults_.stringList(kStorageKey)) {
        backup_.remember(kStorageKey, *stored);
    }
    std::unordered_map<std::string_view, const Emoji *> index;
    for (const auto &emoji : emojis) {
        index.emplace(emoji.id, &emoji);
    }
    std::vector<Emoji> hidden;
    std::unordered_set<std::string> seen;
    for (const auto &id :
         userDefaults_.stringList(kStorageKey).value_or(std::vector<std::string>{})) {
        // A repeated id is taken once, whether it is known or not.
        if (!seen.insert(id).second) {
            continue;
        }
        if (const auto found = index.find(id); found != index.end()) {
            hidden.push_back(*found->second);
        } else {
            // Only the id is kept, with no anchor, because catalog order decides where hidden
            // emoji stand.
            unresolved_.push_back(id);
        }
    }
    sortEmojisByCatalogOrder(hidden);
    hiddenIDs_.set(idsOf(hidden));
    hiddenEmojis_.set(std::move(hidden));
}

void HiddenEmojiStore::hide(const Emoji &emoji, AnalyticsSource source) {
    if (hiddenIDs_.value().contains(emoji.id)) {
        return;
    }
    auto hidden = hiddenEmojis_.value();
    hidden.push_back(emoji);
    sortEmojisByCatalogOrder(hidden);
    // Without this, saving would write the id twice, once from the list and once from the kept
    // ids.
    std::erase(unresolved_, emoji.id);
    hiddenEmojis_.set(std::move(hidden));
    save();
    report(AnalyticsChange::add, source, 1);
}

void HiddenEmojiStore::unhide(const std::set<std::string> &emojiIDs) {
    auto hidden = hiddenEmojis_.value();
    // Ids that are not in the list are ignored: passing a and z with only a hidden removes one
    // emoji and reports 1.
    const auto removed =
        std::erase_if(hidden, [&](const Emoji &emoji) { return emojiIDs.contains(emoji.id); });
    if (removed == 0) {
        return;
    }
    hiddenEmojis_.set(std::move(hidden));
    save();
    report(AnalyticsChange::remove, AnalyticsSource::settings, static_cast<int>(removed));
}

void HiddenEmojiStore::save() {
    // The duplicate check in `hide` reads this set, so it has to match the list after every
    // change.
    hiddenIDs_.set(idsOf(hiddenEmojis_.value()));
    std::vector<std::string> ids;
    for (const auto &emoji : hiddenEmojis_.value()) {
        ids.push_back(emoji.id);
    }
    // Ids the emoji list does not know stay hidden for the day it knows them again.
    ids.insert(ids.end(), unresolved_.begin(), unresolved_.end());
    // Has to run before the write below replaces the old value.
    backup_.writeBeforeOverwrite(userDefaults_, kStorageKey);
    userDefaults_.set(kStorageKey, std::move(ids));
}

void HiddenEmojiStore::report(AnalyticsChange change, AnalyticsSource source, int count) {
    hub_.usageAnalyticsAction.notify(UsageAnalyticsAction{UsageAnalyticsAction::Customization{
        AnalyticsCustomization::hiddenEmoji, change, source, count}});
}

} // namespace tavlo
