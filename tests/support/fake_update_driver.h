/*
 * Stands in for the update machinery behind the UpdateDriver port. Getters read plain fields,
 * setters store callbacks, and the report methods call those callbacks if one has been set. Fields
 * and callbacks are independent, so changing an answer notifies nobody.
 */
#pragma once

#include "app/update/update_driver.h"

#include <optional>
#include <string>

namespace tavlo {

// Tests set the answers, fire the callbacks with `report...`, and read `starts` and `checks`.
// Main thread of the test.
class FakeUpdateDriver final : public UpdateDriver {
public:
    [[nodiscard]] bool canCheckForUpdates() const override { return canCheck; }
    [[nodiscard]] bool automaticallyChecksForUpdates() const override { return checksAutomatically; }
    [[nodiscard]] bool allowsAutomaticUpdates() const override { return allowsAutomatic; }
    [[nodiscard]] bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool enabled) override { downloads = enabled; }
    void setOnCanCheckForUpdatesChanged(BoolCallback callback) override { onCanCheck = std::move(callback); }
    void setOnAvailableUpdateChanged(VersionCallback callback) override { onAvailable = std::move(callback); }
    void setOnAutomaticallyDownloadsUpdatesChanged(BoolCallback callback) override {
        onDownloads = std::move(callback);
    }
    void start() override { ++starts; }
    // Counts the request whatever `canCheck` says, so a test can tell whether the caller asked at
    // all.
    void checkForUpdates() override { ++checks; }

    void reportAvailable(std::optional<std::string> version) const {
        if (onAvailable) {
            onAvailable(std::move(version));
        }
    }
    // Leaves `canCheck` as it was; a test whose listener reads canCheckForUpdates again must set
    // the field first.
    void reportCanCheck(bool value) const {
        if (onCanCheck) {
            onCanCheck(value);
        }
    }

    bool canCheck = false;
    bool checksAutomatically = false;
    bool allowsAutomatic = false;
    bool downloads = false;
    int starts = 0;
    int checks = 0;
    BoolCallback onCanCheck;
    VersionCallback onAvailable;
    // Storing a new value through setAutomaticallyDownloadsUpdates does not call this.
    BoolCallback onDownloads;
};

} // namespace tavlo
