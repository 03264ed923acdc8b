#pragma once

#include <set>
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

// Emoji the search never offers, always in catalog order, stored as emoji ids under
// "hiddenEmojiIDs". Every change is saved, then posted as a customization action. Stored ids that
// the emoji list does not know are kept and written back with every save; a stored value that is
// not a list of ids is kept under "hiddenEmojiIDs.backup" before the first save. Main thread.
class HiddenEmojiStore {
public:
    static constexpr std::string_view kStorageKey = "hiddenEmojiIDs";

    HiddenEmojiStore(UserDefaults &userDefaults, NotificationHub &hub,
                     std::span<const Emoji> emojis);
    HiddenEmojiStore(const HiddenEmojiStore &) = delete;
    HiddenEmojiStore &operator=(const HiddenEmojiStore &) = delete;

    [[nodiscard]] const Property<std::vector<Emoji>> &hiddenEmojis() const { return hiddenEmojis_; }
    [[nodiscard]] const Property<std::set<std::string>> &hiddenIDs() const { return hiddenIDs_; }

    void hide(const Emoji &emoji, AnalyticsSource source);
    // Reported with source settings and the number of emoji unhidden.
    void unhide(const std::set<std::string> &emojiIDs);

private:
    void save();
    void report(AnalyticsChange change, AnalyticsSource source, int count);

    UserDefaults &userDefaults_;
    NotificationHub &hub_;
    Property<std::vector<Emoji>> hiddenEmojis_;
    Property<std::set<std::string>> hiddenIDs_;
    std::vector<std::string> unresolved_; // stored ids the emoji list lacks, in stored order
    StoredValueBackup backup_; // a stored value of another type, kept before the first save
};

} // namespace tavlo
