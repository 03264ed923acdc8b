/*
 * Holds original values in memory, one per key, until an overwrite moves each into the defaults.
 */
#include "personal/stored_value_backup.h"

namespace tavlo {

std::string StoredValueBackup::backupKey(std::string_view key) {
    std::string backup(key);
    backup += ".backup";
    return backup;
}

void StoredValueBackup::remember(std::string_view key, DefaultsValue original) {
    pending_.insert_or_assign(std::string(key), std::move(original));
}

void StoredValueBackup::writeBeforeOverwrite(UserDefaults &defaults, std::string_view key) {
    const auto found = pending_.find(key);
    if (found == pending_.end()) {
        return;
    }
    defaults.set(backupKey(key), std::move(found->second));
    // Once erased, a later call for this key returns early instead of writing the moved-from value
    // over the backup.
    pending_.erase(found);
}

bool StoredValueBackup::isPending(std::string_view key) const { return pending_.contains(key); }

} // namespace tavlo
