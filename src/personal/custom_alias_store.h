#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ports/usage_analytics_action.h"
#include "catalog/emoji.h"
#include "foundation/expected.h"
#include "foundation/property.h"
#include "personal/stored_value_backup.h"
#include "search_text/prepared_query.h"

namespace tavlo {

class DebugLog;
class NotificationHub;
class UserDefaults;

// The user's own words for emoji. Aliases are compared by their search key (folded case and
// accents,
// "-" read as "_"), never by raw text; the list is kept in search-key order and no two entries
// share a key. Persists as a JSON array under "customAliases". Every user change is saved, then
// posted as a customization action on the hub.
//
// Stored aliases whose emoji the catalogue does not know (an older or damaged catalog) are not
// listed but are kept and written back with every save, so they come back once the emoji is known
// again. Unreadable elements are skipped one by one (logged once, without their text) and the
// original bytes are kept under "customAliases.backup" before the first save overwrites them. Main
// thread.
class CustomAliasStore {
public:
    struct Entry {
        std::string id; // a fresh UUID per run; never stored
        std::string alias;
        Emoji emoji;
        friend bool operator==(const Entry &a, const Entry &b) {
            return a.id == b.id && a.alias == b.alias && a.emoji.id == b.emoji.id;
        }
    };

    enum class Rejection { empty, containsWhitespace, containsTrigger, tooLong, duplicate };

    struct AddResult {
        enum class Kind { rejected, added, updated };
        Kind kind = Kind::added;
        std::optional<Rejection> rejection; // set only for `rejected`
        friend bool operator==(const AddResult &, const AddResult &) = default;
    };

    struct RenameResult {
        enum class Kind { rejected, accepted, notFound };
        Kind kind = Kind::accepted;
        std::optional<Rejection> rejection; // set only for `rejected`
        friend bool operator==(const RenameResult &, const RenameResult &) = default;
    };

    static constexpr std::string_view kStorageKey = "customAliases";
    static constexpr std::size_t kMaxAliasLength = 32; // user-perceived characters

    // Loads at once; `catalogue` resolves the stored emoji ids (the first of two equal ids wins).
    CustomAliasStore(UserDefaults &userDefaults, NotificationHub &hub,
                     std::span<const Emoji> catalogue, DebugLog &log);
    CustomAliasStore(const CustomAliasStore &) = delete;
    CustomAliasStore &operator=(const CustomAliasStore &) = delete;

    [[nodiscard]] const Property<std::vector<Entry>> &aliases() const { return aliases_; }

    // The emoji of the first entry whose key equals the query's key.
    [[nodiscard]] std::optional<Emoji> emoji(std::string_view forAlias) const;
    [[nodiscard]] std::optional<Emoji> emoji(const PreparedQuery &forAlias) const;
    // The emoji (each once) of entries whose key starts with the query's key but differs from it.
    [[nodiscard]] std::vector<Emoji> entriesWithPrefix(std::string_view prefix) const;
    [[nodiscard]] std::vector<Emoji> entriesWithPrefix(const PreparedQuery &prefix) const;
    // The search key of an alias as stored (cached); for the engine's choice among prefix matches.
    [[nodiscard]] std::string aliasKey(const std::string &alias) const { return keyOf(alias); }
    [[nodiscard]] std::vector<Entry> entriesForEmojiID(std::string_view emojiID) const;

    // The trimmed text, or why it cannot be an alias; never `duplicate`.
    [[nodiscard]] Expected<std::string, Rejection> validate(std::string_view text) const;
    // An alias whose key another entry has re-points that entry instead of being refused.
    AddResult add(std::string_view alias, const Emoji &emoji, AnalyticsSource source);
    RenameResult rename(std::string_view id, std::string_view to);
    void remove(const std::set<std::string> &ids);
    // Removes every alias of the emoji without a report of its own (hiding reports the change).
    void removeAll(std::string_view forEmojiID);

    [[nodiscard]] static std::string message(Rejection rejection);
    [[nodiscard]] static std::string searchKey(std::string_view text);

private:
    struct StoredAlias {
        std::string alias;
        std::string emojiID;
    };

    void load(std::span<const Emoji> catalogue);
    // Sorts the changed list into key order, publishes it, then writes it with the kept aliases.
    void save(std::vector<Entry> entries);
    void report(AnalyticsChange change, AnalyticsSource source, int count);
    void dropUnresolved(std::string_view key);
    [[nodiscard]] std::string keyOf(const std::string &alias) const;

    UserDefaults &userDefaults_;
    NotificationHub &hub_;
    DebugLog &log_;
    Property<std::vector<Entry>> aliases_;
    std::vector<StoredAlias> unresolved_; // stored aliases of emoji the catalogue lacks
    StoredValueBackup backup_;
    mutable std::unordered_map<std::string, std::string> keyCache_; // alias text -> search key
};

} // namespace tavlo
