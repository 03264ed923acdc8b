/*
 * Keeps the user's alias-to-emoji pairs in memory, ordered by folded key, and stores them as JSON.
 * Construction loads the stored pairs and splits them into listed entries and unresolved ones
 * whose emoji is not in the catalogue. A change works on a copy of the published list and hands it
 * to `save`, which sorts, publishes and writes it; a usage report, where one is due, follows. The
 * unresolved list is changed in place, so that must happen before `save` to reach storage.
 */
#include "personal/custom_alias_store.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/text.h"
#include "foundation/user_defaults.h"
#include "foundation/uuid.h"
#include "personal/stored_json.h"
#include "personal/trigger_character_option.h"
#include "personal/whole_character_prefix.h"
#include "search_text/search_text_folding.h"

namespace tavlo {

CustomAliasStore::CustomAliasStore(UserDefaults &userDefaults, NotificationHub &hub,
                                   std::span<const Emoji> catalogue, DebugLog &log)
    : userDefaults_(userDefaults), hub_(hub), log_(log) {
    load(catalogue);
}

std::string CustomAliasStore::searchKey(std::string_view text) {
    return SearchTextFolding::searchKey(text);
}

// Returns a copy, because a later call may clear the cache: the sort comparisons hold two results
// at once, and a reference to the first could dangle. A cached key needs no invalidation, since it
// depends on the alias text alone.
std::string CustomAliasStore::keyOf(const std::string &alias) const {
    // Lookups run on every keystroke of a search; folding each alias afresh would dominate them.
    if (keyCache_.size() > 4 * (aliases_.value().size() + unresolved_.size()) + 64) {
        // Texts of renamed or removed aliases linger until the limit is passed; with 10 listed and
        // 2 unresolved aliases that is 4 * 12 + 64 = 112 keys.
        keyCache_.clear();
    }
    const auto found = keyCache_.find(alias);
    if (found != keyCache_.end()) {
        return found->second;
    }
    return keyCache_.emplace(alias, searchKey(alias)).first->second;
}

std::string CustomAliasStore::message(Rejection rejection) {
    switch (rejection) {
    case Rejection::empty:
        return "An alias needs some text.";
    case Rejection::containsWhitespace:
        return "An alias cannot contain spaces.";
    case Rejection::containsTrigger:
        return "An alias cannot contain the trigger character.";
    case Rejection::tooLong:
        return "An alias can be at most " + std::to_string(kMaxAliasLength) + " characters.";
    case Rejection::duplicate:
        return "That alias is already used.";
    }
    return {};
}

std::optional<Emoji> CustomAliasStore::emoji(std::string_view forAlias) const {
    return emoji(PreparedQuery(forAlias));
}

std::optional<Emoji> CustomAliasStore::emoji(const PreparedQuery &forAlias) const {
    const auto &key = forAlias.key;
    for (const auto &entry : aliases_.value()) {
        if (keyOf(entry.alias) == key) {
            return entry.emoji;
        }
    }
    return std::nullopt;
}

std::vector<Emoji> CustomAliasStore::entriesWithPrefix(std::string_view prefix) const {
    return entriesWithPrefix(PreparedQuery(prefix));
}

// An entry whose key equals the query is left out, as `emoji` answers that case. With "cat" and
// "cats" both on one emoji, the query "ca" returns it once and "cat" returns it through "cats".
std::vector<Emoji> CustomAliasStore::entriesWithPrefix(const PreparedQuery &prefix) const {
    std::vector<Emoji> found;
    const auto &key = prefix.key;
    // Every key starts with the empty string, so an empty query would otherwise return the emoji
    // of the whole list.
    if (key.empty()) {
        return found;
    }
    std::unordered_set<std::string> seen;
    for (const auto &entry : aliases_.value()) {
        const auto entryKey = keyOf(entry.alias);
        if (entryKey != key && detail::startsWithWholeCharacters(entryKey, key) &&
            seen.insert(entry.emoji.id).second) {
            found.push_back(entry.emoji);
        }
    }
    return found;
}

std::vector<CustomAliasStore::Entry>
CustomAliasStore::entriesForEmojiID(std::string_view emojiID) const {
    std::vector<Entry> found;
    for (const auto &entry : aliases_.value()) {
        if (entry.emoji.id == emojiID) {
            found.push_back(entry);
        }
    }
    return found;
}

// The order of the checks decides which reason is given: text with both an inner space and the
// trigger is refused for the space. Whitespace at the ends is trimmed first, so text of spaces
// alone counts as empty. 32 user-perceived characters pass and 33 do not.
Expected<std::string, CustomAliasStore::Rejection>
CustomAliasStore::validate(std::string_view text) const {
    const auto candidate = trimmedWhitespace(text);
    if (candidate.empty()) {
        return makeUnexpected(Rejection::empty);
    }
    const auto scalars = codePoints(candidate);
    if (std::any_of(scalars.begin(), scalars.end(),
                    [](char32_t scalar) { return isWhitespace(scalar); })) {
        return makeUnexpected(Rejection::containsWhitespace);
    }
    // Read at every validation so a trigger changed in the settings applies at once.
    if (candidate.find(triggerCharacter(userDefaults_)) != std::string::npos) {
        return makeUnexpected(Rejection::containsTrigger);
    }
    if (graphemeCount(candidate) > kMaxAliasLength) {
        return makeUnexpected(Rejection::tooLong);
    }
    return candidate;
}

CustomAliasStore::AddResult CustomAliasStore::add(std::string_view alias, const Emoji &emoji,
                                                  AnalyticsSource source) {
    auto valid = validate(alias);
    if (!valid) {
        return {AddResult::Kind::rejected, valid.error()};
    }
    const auto text = std::move(valid).value();
    const auto key = searchKey(text);
    auto entries = aliases_.value();
    const auto existing = std::find_if(entries.begin(), entries.end(), [&](const Entry &entry) {
        return keyOf(entry.alias) == key;
    });
    // Done before `save`, which writes the unresolved aliases back; otherwise the word could be
    // stored for two emoji.
    dropUnresolved(key);
    if (existing != entries.end()) {
        // Taken before the entry is overwritten. Raw text is compared, so adding "Cat" over "cat"
        // for the same emoji is reported as a retarget, while repeating "cat" is saved but not
        // reported.
        const bool differed = existing->alias != text || existing->emoji.id != emoji.id;
        existing->alias = text;
        existing->emoji = emoji;
        save(std::move(entries));
        if (differed) {
            report(AnalyticsChange::retarget, source, 1);
        }
        return {AddResult::Kind::updated, std::nullopt};
    }
    entries.push_back(Entry{makeUuidV4(), text, emoji});
    save(std::move(entries));
    report(AnalyticsChange::add, source, 1);
    return {AddResult::Kind::added, std::nullopt};
}

// The id is looked up before the text is validated, so an unknown id gives `notFound` even with
// unusable text. Unlike in `add`, a key held by another entry is refused.
CustomAliasStore::RenameResult CustomAliasStore::rename(std::string_view id, std::string_view to) {
    auto entries = aliases_.value();
    const auto target = std::find_if(entries.begin(), entries.end(),
                                     [&](const Entry &entry) { return entry.id == id; });
    if (target == entries.end()) {
        return {RenameResult::Kind::notFound, std::nullopt};
    }
    auto valid = validate(to);
    if (!valid) {
        return {RenameResult::Kind::rejected, valid.error()};
    }
    const auto text = std::move(valid).value();
    const auto key = searchKey(text);
    // The entry itself is passed over, so changing only its case, "cat" to "Cat", is accepted.
    const bool taken = std::any_of(entries.begin(), entries.end(), [&](const Entry &entry) {
        return entry.id != id && keyOf(entry.alias) == key;
    });
    if (taken) {
        return {RenameResult::Kind::rejected, Rejection::duplicate};
    }
    const bool changed = target->alias != text;
    target->alias = text;
    dropUnresolved(key);
    save(std::move(entries));
    if (changed) {
        report(AnalyticsChange::rename, AnalyticsSource::settings, 1);
    }
    return {RenameResult::Kind::accepted, std::nullopt};
}

void CustomAliasStore::remove(const std::set<std::string> &ids) {
    auto entries = aliases_.value();
    // The count is of entries erased, not of ids given: three ids of which one is stale report 2.
    const auto removed =
        std::erase_if(entries, [&](const Entry &entry) { return ids.contains(entry.id); });
    if (removed == 0) {
        return;
    }
    save(std::move(entries));
    report(AnalyticsChange::remove, AnalyticsSource::settings, static_cast<int>(removed));
}

void CustomAliasStore::removeAll(std::string_view forEmojiID) {
    auto entries = aliases_.value();
    // The two lists are separate, so the order in which the operands run does not matter.
    // Unresolved aliases count too: if only they matched, the save is still needed to take them
    // out of storage.
    const auto removed =
        std::erase_if(entries, [&](const Entry &entry) { return entry.emoji.id == forEmojiID; }) +
        std::erase_if(unresolved_,
                      [&](const StoredAlias &stored) { return stored.emojiID == forEmojiID; });
    if (removed == 0) {
        return;
    }
    save(std::move(entries));
}

void CustomAliasStore::dropUnresolved(std::string_view key) {
    // The user's new word supersedes a kept alias of an emoji the catalogue does not know.
    std::erase_if(unresolved_,
                  [&](const StoredAlias &stored) { return searchKey(stored.alias) == key; });
}

void CustomAliasStore::save(std::vector<Entry> sorted) {
    std::stable_sort(sorted.begin(), sorted.end(), [this](const Entry &a, const Entry &b) {
        // Byte order of UTF-8 is code-point order.
        return keyOf(a.alias) < keyOf(b.alias);
    });
    aliases_.set(sorted);

    std::vector<StoredAlias> stored;
    stored.reserve(sorted.size() + unresolved_.size());
    for (const auto &entry : sorted) {
        stored.push_back({entry.alias, entry.emoji.id});
    }
    stored.insert(stored.end(), unresolved_.begin(), unresolved_.end());
    std::stable_sort(stored.begin(), stored.end(),
                     [this](const StoredAlias &a, const StoredAlias &b) {
                         return keyOf(a.alias) < keyOf(b.alias);
                     });
    auto json = Json::array();
    for (const auto &alias : stored) {
        json.push_back(Json{{"alias", alias.alias}, {"emojiID", alias.emojiID}});
    }
    const auto text = detail::encodeJson(json);
    if (!text) {
        return;
    }
    // Has to precede the overwrite, so that an original text remembered by `load` is put away
    // before it is replaced.
    backup_.writeBeforeOverwrite(userDefaults_, kStorageKey);
    userDefaults_.setDataText(kStorageKey, *text);
}

// Decodes what is readable, records damage, then resolves the emoji ids in two passes. The stored
// value is not rewritten here, so a damaged one stays in place until the first change is saved.
void CustomAliasStore::load(std::span<const Emoji> catalogue) {
    const auto stored = detail::readStoredJson(userDefaults_, kStorageKey);
    std::vector<StoredAlias> decoded;
    std::string error = stored.error;
    if (stored.json) {
        if (!stored.json->is_array()) {
            error = "the stored JSON is not an array";
        } else {
            detail::SkippedElements skipped;
            for (const auto &element : *stored.json) {
                ++skipped.total;
                auto alias = jsonString(element, "alias");
                auto emojiID = jsonString(element, "emojiID");
                if (alias && emojiID) {
                    decoded.push_back({std::move(*alias), std::move(*emojiID)});
                } else {
                    skipped.note("an entry lacks alias or emojiID");
                }
            }
            if (skipped.skipped > 0) {
                error = skipped.description("aliases");
            }
        }
    }
    if (!error.empty() && stored.original) {
        // The description names what is damaged, never an alias: aliases are the user's own words.
        log_.record("data.aliasesLoadFailed", DebugEvent::Level::warning, {{"error", error}});
        backup_.remember(kStorageKey, *stored.original);
    }

    // The views and pointers refer into `catalogue`, so the map must not outlive this call;
    // entries take copies of the emoji.
    std::unordered_map<std::string_view, const Emoji *> lookup;
    for (const auto &emoji : catalogue) {
        lookup.emplace(emoji.id, &emoji);
    }
    std::vector<Entry> entries;
    std::unordered_set<std::string> keys;
    for (const auto &alias : decoded) {
        const auto found = lookup.find(alias.emojiID);
        // The key is claimed only once the emoji is known, so an alias of an unknown emoji cannot
        // displace a later listed one. Of two listed aliases with one key, the first stored wins.
        if (found != lookup.end() && keys.insert(searchKey(alias.alias)).second) {
            entries.push_back(Entry{makeUuidV4(), alias.alias, *found->second});
        }
    }
    // Aliases of emoji the catalogue lacks are kept aside, unless a listed alias has their word.
    for (const auto &alias : decoded) {
        // Relies on the first pass being complete: given "cat" for an unknown emoji followed by
        // "Cat" for a known one, "Cat" is listed and "cat" is dropped here.
        if (!lookup.contains(alias.emojiID) && keys.insert(searchKey(alias.alias)).second) {
            unresolved_.push_back(alias);
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [this](const Entry &a, const Entry &b) {
        return keyOf(a.alias) < keyOf(b.alias);
    });
    aliases_.set(std::move(entries));
}

// Called after `save`, so a subscriber that reads the store sees the change it is told of.
void CustomAliasStore::report(AnalyticsChange change, AnalyticsSource source, int count) {
    hub_.usageAnalyticsAction.notify(UsageAnalyticsAction{UsageAnalyticsAction::Customization{
        AnalyticsCustomization::customAliases, change, source, count}});
}

} // namespace tavlo
