/*
 * Mirrors an update driver's state into observable properties and works out whether this launch
 * follows an update. The constructor starts the driver, subscribes to its changes and then copies
 * its current values. User actions pass back to the driver after a check of that state.
 */
#include "app/update/update_service.h"

#include "app/release_metadata.h"
#include "foundation/user_defaults.h"

namespace tavlo {

UpdateService::UpdateService(const ReleaseMetadata &releaseMetadata, UserDefaults &userDefaults,
                             std::unique_ptr<UpdateDriver> driver)
    : driver_(driver ? std::move(driver) : std::make_unique<NoopUpdateDriver>()) {
    // Read before the current build is stored below. A stored 41 with build 42 gives true; no
    // stored value, an equal one or a higher one gives false.
    const auto lastLaunched = userDefaults.integer(kLastLaunchedBuildKey);
    didInstallUpdate_ = lastLaunched && *lastLaunched < releaseMetadata.build;
    driver_->start();
    const std::weak_ptr<int> alive = alive_;
    driver_->setOnCanCheckForUpdatesChanged([this, alive](bool value) {
        if (!alive.expired()) {
            canCheckForUpdates_.set(value);
        }
    });
    driver_->setOnAvailableUpdateChanged([this, alive](std::optional<std::string> version) {
        if (!alive.expired()) {
            availableUpdateVersion_.set(std::move(version));
        }
    });
    driver_->setOnAutomaticallyDownloadsUpdatesChanged([this, alive](bool value) {
        if (!alive.expired()) {
            automaticallyDownloads_.set(value);
        }
    });
    // Read after subscribing, because start() ran before the callbacks were set and its changes
    // would not have been heard.
    canCheckForUpdates_.set(driver_->canCheckForUpdates());
    automaticallyChecks_ = driver_->automaticallyChecksForUpdates();
    allowsAutomaticUpdates_ = driver_->allowsAutomaticUpdates();
    automaticallyDownloads_.set(driver_->automaticallyDownloadsUpdates());
    userDefaults.set(kLastLaunchedBuildKey, releaseMetadata.build);
}

UpdateService::~UpdateService() {
    driver_->setOnCanCheckForUpdatesChanged({});
    driver_->setOnAvailableUpdateChanged({});
    driver_->setOnAutomaticallyDownloadsUpdatesChanged({});
}

void UpdateService::checkForUpdates() {
    // A known release passes even while a check is running, so the user can still act on it.
    if (canCheckForUpdates_.value() || availableUpdateVersion_.value()) {
        driver_->checkForUpdates();
    }
}

void UpdateService::setAutomaticallyDownloadsUpdates(bool enabled) {
    if (!allowsAutomaticUpdates_) {
        return;
    }
    driver_->setAutomaticallyDownloadsUpdates(enabled);
    // Read back from the driver, so the property shows what it accepted rather than what was asked
    // for.
    automaticallyDownloads_.set(driver_->automaticallyDownloadsUpdates());
}

} // namespace tavlo
