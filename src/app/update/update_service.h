#pragma once

#include "app/update/update_driver.h"
#include "foundation/property.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

class UserDefaults;
struct ReleaseMetadata;

// The update state the tray menu, its icon, the picker's update offer and the settings read: whether
// a check can start now, the version of a release found, and whether this launch is the first one
// after an update. Main thread.
class UpdateService {
public:
    static constexpr std::string_view kLastLaunchedBuildKey = "UpdateService.lastLaunchedBuild";

    // Without a driver: the no-op driver.
    UpdateService(const ReleaseMetadata &releaseMetadata, UserDefaults &userDefaults,
                  std::unique_ptr<UpdateDriver> driver);
    ~UpdateService();
    UpdateService(const UpdateService &) = delete;
    UpdateService &operator=(const UpdateService &) = delete;

    [[nodiscard]] const Property<bool> &canCheckForUpdates() const { return canCheckForUpdates_; }
    [[nodiscard]] bool automaticallyChecksForUpdates() const { return automaticallyChecks_; }
    [[nodiscard]] bool allowsAutomaticUpdates() const { return allowsAutomaticUpdates_; }
    [[nodiscard]] const Property<bool> &automaticallyDownloadsUpdates() const {
        return automaticallyDownloads_;
    }
    [[nodiscard]] bool didInstallUpdate() const { return didInstallUpdate_; }
    [[nodiscard]] const Property<std::optional<std::string>> &availableUpdateVersion() const {
        return availableUpdateVersion_;
    }
    [[nodiscard]] UpdateDriver &driver() { return *driver_; }

    // Starts a check the user asked for, when one can start or a release is already known.
    void checkForUpdates();
    void setAutomaticallyDownloadsUpdates(bool enabled);

private:
    std::unique_ptr<UpdateDriver> driver_;
    Property<bool> canCheckForUpdates_{false};
    bool automaticallyChecks_ = false;
    bool allowsAutomaticUpdates_ = false;
    Property<bool> automaticallyDownloads_{false};
    bool didInstallUpdate_ = false;
    Property<std::optional<std::string>> availableUpdateVersion_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tavlo
