#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavlo {

class UserDefaults;

// The offer of an available update that the picker shows beside its strip. One instance for the
// process, created by the composition root, which supplies both callbacks once the update service
// runs; until then no version is offered and starting does nothing. Main thread.
class PickerUpdateOffer {
public:
    static constexpr const char *kIntroducedVersionKey = "PickerUpdateOffer.introducedVersion";

    using VersionSource = std::function<std::optional<std::string>()>;
    using StartUpdate = std::function<void()>;

    explicit PickerUpdateOffer(UserDefaults &userDefaults) : userDefaults_(userDefaults) {}
    PickerUpdateOffer(const PickerUpdateOffer &) = delete;
    PickerUpdateOffer &operator=(const PickerUpdateOffer &) = delete;

    void setAvailableVersion(VersionSource source) { availableVersion_ = std::move(source); }
    void setStartUpdate(StartUpdate start) { startUpdate_ = std::move(start); }

    // The version of an update the picker may offer, or nothing.
    [[nodiscard]] std::optional<std::string> availableVersion() const {
        return availableVersion_ ? availableVersion_() : std::nullopt;
    }
    void startUpdate() const {
        if (startUpdate_) {
            startUpdate_();
        }
    }
    // False when this version was introduced before; otherwise stores it and answers true.
    bool introduceIfNew(const std::string &version);

private:
    UserDefaults &userDefaults_;
    VersionSource availableVersion_;
    StartUpdate startUpdate_;
};

} // namespace tavlo
