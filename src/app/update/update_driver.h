#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavlo {

// What the update service needs of whatever finds and offers updates. Main thread; callbacks run on
// the main thread.
class UpdateDriver {
public:
    using BoolCallback = std::function<void(bool)>;
    using VersionCallback = std::function<void(std::optional<std::string> version)>;

    virtual ~UpdateDriver() = default;
    [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
    [[nodiscard]] virtual bool automaticallyChecksForUpdates() const = 0;
    [[nodiscard]] virtual bool allowsAutomaticUpdates() const = 0;
    [[nodiscard]] virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
    virtual void setOnCanCheckForUpdatesChanged(BoolCallback callback) = 0;
    // The display version of the newest release found, or none.
    virtual void setOnAvailableUpdateChanged(VersionCallback callback) = 0;
    virtual void setOnAutomaticallyDownloadsUpdatesChanged(BoolCallback callback) = 0;
    virtual void start() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
};

// A build without an update feed: nothing can be checked, nothing is ever found.
class NoopUpdateDriver final : public UpdateDriver {
public:
    [[nodiscard]] bool canCheckForUpdates() const override { return false; }
    [[nodiscard]] bool automaticallyChecksForUpdates() const override { return false; }
    [[nodiscard]] bool allowsAutomaticUpdates() const override { return false; }
    [[nodiscard]] bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    void setOnCanCheckForUpdatesChanged(BoolCallback callback) override {
        onCanCheck_ = std::move(callback);
    }
    void setOnAvailableUpdateChanged(VersionCallback callback) override {
        onAvailable_ = std::move(callback);
    }
    void setOnAutomaticallyDownloadsUpdatesChanged(BoolCallback callback) override {
        onAutomaticDownloads_ = std::move(callback);
    }
    void start() override {}
    void checkForUpdates() override {}

private:
    BoolCallback onCanCheck_;
    VersionCallback onAvailable_;
    BoolCallback onAutomaticDownloads_;
};

} // namespace tavlo
