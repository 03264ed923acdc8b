#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ports/usage_analytics_action.h"
#include "foundation/property.h"
#include "personal/stored_value_backup.h"

namespace tavlo {

class DebugLog;
class NotificationHub;
class UserDefaults;

// An application in which the trigger never opens the picker. `bundleIdentifier` is its
// desktop-file id, else its WM_CLASS class; `bundlePath` the .desktop file or the executable, when
// known.
struct DisabledApplication {
    std::string bundleIdentifier;
    std::string displayName;
    std::optional<std::string> bundlePath;
    friend bool operator==(const DisabledApplication &, const DisabledApplication &) = default;
};

// The excluded applications, in display order: by name with the locale's case-insensitive
// collation, then by bundle identifier. Persists as a JSON array under "disabledApplications". Each
// bundle identifier is listed at most once. Every change is saved, then posted as a customization
// action. Unreadable stored elements are skipped one by one (logged once) and the original bytes
// are kept under "disabledApplications.backup" before the first save overwrites them. Main thread.
class DisabledApplicationStore {
public:
    static constexpr std::string_view kStorageKey = "disabledApplications";

    // `localeId` orders the names ("" = the process's default locale).
    DisabledApplicationStore(UserDefaults &userDefaults, NotificationHub &hub, DebugLog &log,
                             std::string_view localeId = "");
    ~DisabledApplicationStore();
    DisabledApplicationStore(const DisabledApplicationStore &) = delete;
    DisabledApplicationStore &operator=(const DisabledApplicationStore &) = delete;

    [[nodiscard]] const Property<std::vector<DisabledApplication>> &applications() const {
        return applications_;
    }
    // Exact comparison, letter case included.
    [[nodiscard]] bool isDisabled(std::string_view bundleIdentifier) const;
    // Replaces an entry with the same bundle identifier; reported (source settings) only when new.
    void add(DisabledApplication application);
    // Reports the number of bundle identifiers that were not listed before, when above 0.
    void add(std::vector<DisabledApplication> applications, AnalyticsSource source);
    void remove(const std::set<std::string> &bundleIdentifiers);

private:
    struct Collation;

    void load();
    void save();
    void setSorted(std::vector<DisabledApplication> applications);
    void report(AnalyticsChange change, AnalyticsSource source, int count);

    UserDefaults &userDefaults_;
    NotificationHub &hub_;
    DebugLog &log_;
    std::unique_ptr<Collation> collation_;
    Property<std::vector<DisabledApplication>> applications_;
    StoredValueBackup backup_;
};

} // namespace tavlo
