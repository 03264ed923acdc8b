#pragma once

#include "app/update/update_driver.h"
#include "foundation/main_queue.h"
#include "ports/http_transport.h"
#include "ports/release_feed.h"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlo {

class DebugLog;

// The newest release above `currentBuild` on the stable channel or one of `allowedChannels`; only
// releases whose download page is an https address count.
[[nodiscard]] std::optional<FeedRelease>
newestRelease(const std::vector<FeedRelease> &releases, std::int64_t currentBuild,
              const std::set<std::string, std::less<>> &allowedChannels);

// Finds newer releases in the update feed, shortly after start, once a day and when the user asks,
// and offers the newest one. "Installing" opens its download page: nothing from the feed is ever
// run. A feed that is not https (loopback aside), slow, huge, answered with an error status or
// malformed is refused, and the reason goes to the debug log ("update.feedRefused"). Main thread.
class FeedUpdateDriver final : public UpdateDriver {
public:
    static constexpr auto kFirstCheckDelay = std::chrono::seconds{30};
    static constexpr auto kCheckInterval = std::chrono::hours{24};
    static constexpr auto kRequestTimeout = std::chrono::seconds{20};
    static constexpr std::size_t kMaxFeedBytes = 1024 * 1024;

    struct Dependencies {
        HttpTransport &transport;
        MainQueue &mainQueue;
        DebugLog &debugLog;
        ReleaseFeedParser parseFeed;
        // Opens an https address in the user's browser.
        std::function<void(const std::string &url)> openURL;
    };

    FeedUpdateDriver(Dependencies dependencies, std::string feedURL, std::int64_t currentBuild,
                     std::set<std::string, std::less<>> allowedChannels);
    ~FeedUpdateDriver() override;

    [[nodiscard]] bool canCheckForUpdates() const override { return !request_; }
    [[nodiscard]] bool automaticallyChecksForUpdates() const override { return true; }
    [[nodiscard]] bool allowsAutomaticUpdates() const override { return false; }
    [[nodiscard]] bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    void setOnCanCheckForUpdatesChanged(BoolCallback callback) override {
        onCanCheck_ = std::move(callback);
    }
    void setOnAvailableUpdateChanged(VersionCallback callback) override {
        onAvailable_ = std::move(callback);
    }
    void setOnAutomaticallyDownloadsUpdatesChanged(BoolCallback) override {}
    void start() override;
    // With a release known: opens its download page. Otherwise: checks the feed now.
    void checkForUpdates() override;

    // Checks the feed now, unless a check is running.
    void checkNow();
    [[nodiscard]] const std::optional<FeedRelease> &availableRelease() const { return available_; }

private:
    void scheduleCheck(std::chrono::nanoseconds delay);
    void finish(HttpResult result);
    void refuse(const std::string &reason);
    void setAvailable(std::optional<FeedRelease> release);

    Dependencies deps_;
    std::string feedURL_;
    std::int64_t currentBuild_;
    std::set<std::string, std::less<>> allowedChannels_;
    BoolCallback onCanCheck_;
    VersionCallback onAvailable_;
    std::unique_ptr<HttpRequestHandle> request_;
    std::optional<FeedRelease> available_;
    ScheduledTask nextCheck_;
    bool hasStarted_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tavlo
