#pragma once

#include <map>
#include <string>
#include <string_view>

#include "foundation/user_defaults.h"

namespace tavlo {

// Keeps the original value of a stored key that did not load completely, and writes it under
// "<key>.backup" just before the store first overwrites the key, so a damaged value can still be
// recovered by hand. Main thread.
class StoredValueBackup {
public:
    [[nodiscard]] static std::string backupKey(std::string_view key);

    void remember(std::string_view key, DefaultsValue original);
    // Call before writing `key`; writes the backup once, then forgets it.
    void writeBeforeOverwrite(UserDefaults &defaults, std::string_view key);
    [[nodiscard]] bool isPending(std::string_view key) const;

private:
    std::map<std::string, DefaultsValue, std::less<>> pending_;
};

} // namespace tavlo
