/*
 * Polls a release feed and keeps the newest acceptable release for the user to open. Timer and
 * user checks meet in checkNow(), which allows one request at a time; its answer passes through
 * finish(), newestRelease() and setAvailable(), which tells the listener. A failed check is only
 * logged and leaves the release found earlier in place. Timer and transport callbacks test
 * `alive_` before touching the driver.
 */
#include "app/update/feed_update_driver.h"

#include <algorithm>
#include <utility>

#include "debug_log/debug_log.h"
#include "ports/http_url_rules.h"

namespace tavlo {

// Keeps the highest build seen so far, so feed order does not matter. With current build 10 and
// builds 12, 15 and 11 on allowed channels, 12 is taken, 15 replaces it and 11 is passed over. Of
// two equal builds the first stays.
std::optional<FeedRelease> newestRelease(const std::vector<FeedRelease> &releases,
                                         std::int64_t currentBuild,
                                         const std::set<std::string, std::less<>> &allowedChannels) {
    std::optional<FeedRelease> newest;
    for (const auto &release : releases) {
        // A release without a channel counts as stable, like one marked "release".
        const bool onAllowedChannel = !release.channel || *release.channel == "release" ||
                                      allowedChannels.count(*release.channel) > 0;
        // The prefix test is stricter than the rule for the feed address: a loopback page without
        // https is not offered.
        const bool opensSafely = release.downloadURL.rfind("https://", 0) == 0 &&
                                 isSecureOrLoopbackURL(release.downloadURL);
        if (onAllowedChannel && opensSafely && release.build > currentBuild &&
            (!newest || release.build > newest->build)) {
            newest = release;
        }
    }
    return newest;
}

FeedUpdateDriver::FeedUpdateDriver(Dependencies dependencies, std::string feedURL,
                                   std::int64_t currentBuild,
                                   std::set<std::string, std::less<>> allowedChannels)
    : deps_(std::move(dependencies)), feedURL_(std::move(feedURL)), currentBuild_(currentBuild),
      allowedChannels_(std::move(allowedChannels)) {}

FeedUpdateDriver::~FeedUpdateDriver() = default;

void FeedUpdateDriver::start() {
    if (hasStarted_) {
        return;
    }
    hasStarted_ = true;
    scheduleCheck(kFirstCheckDelay);
}

// Each run arms the next one, so checks fall about 30 seconds after start and then every 24 hours.
// Checks the user asks for do not move this timer.
void FeedUpdateDriver::scheduleCheck(std::chrono::nanoseconds delay) {
    nextCheck_ = deps_.mainQueue.postAfter(delay, [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) {
            checkNow();
            scheduleCheck(kCheckInterval);
        }
    });
}

void FeedUpdateDriver::checkForUpdates() {
    // A known release is opened without asking the feed again; the timer's checks go straight to
    // checkNow() and can still replace it.
    if (available_) {
        deps_.debugLog.record("update.openDownload", DebugEvent::Level::info,
                              {{"version", available_->version}});
        deps_.openURL(available_->downloadURL);
        return;
    }
    checkNow();
}

void FeedUpdateDriver::checkNow() {
    // A held handle means a check is running. It is also what canCheckForUpdates() reads, so both
    // agree.
    if (request_) {
        return;
    }
    if (!isSecureOrLoopbackURL(feedURL_)) {
        refuse("insecureURL");
        return;
    }
    HttpRequest request;
    request.url = feedURL_;
    request.timeout = kRequestTimeout;
    request.maxResponseBytes = kMaxFeedBytes;
    request.headers = {{"Accept", "application/rss+xml, application/xml, text/xml"}};
    request_ = deps_.transport.send(std::move(request),
                                    [this, alive = std::weak_ptr<int>(alive_)](HttpResult result) {
                                        if (!alive.expired()) {
                                            finish(std::move(result));
                                        }
                                    });
    if (onCanCheck_) {
        onCanCheck_(false);
    }
}

void FeedUpdateDriver::finish(HttpResult result) {
    // The handle is dropped only after the transport has finished with it.
    auto done = std::move(request_);
    // This runs inside the transport's callback, so an empty task carries the handle to a later
    // turn of the queue. The shared pointer makes the closure copyable. `request_` is already null
    // here, so a listener told `true` below can start a new check.
    deps_.mainQueue.post([done = std::shared_ptr<HttpRequestHandle>(std::move(done))] {});
    if (onCanCheck_) {
        onCanCheck_(true);
    }
    if (!result.response) {
        refuse(result.reason.empty() ? std::string("network") : result.reason);
        return;
    }
    if (result.response->status != 200) {
        refuse("status " + std::to_string(result.response->status));
        return;
    }
    auto releases = deps_.parseFeed(result.response->body);
    if (!releases) {
        refuse("malformed: " + releases.error());
        return;
    }
    auto newest = newestRelease(*releases, currentBuild_, allowedChannels_);
    deps_.debugLog.record("update.checked", DebugEvent::Level::info,
                          {{"releases", std::to_string(releases->size())},
                           {"newer", newest ? newest->version : std::string("none")}});
    // Also called with no release, which withdraws an earlier offer when the feed no longer lists
    // anything newer.
    setAvailable(std::move(newest));
}

void FeedUpdateDriver::refuse(const std::string &reason) {
    deps_.debugLog.record("update.feedRefused", DebugEvent::Level::warning, {{"reason", reason}});
}

void FeedUpdateDriver::setAvailable(std::optional<FeedRelease> release) {
    available_ = std::move(release);
    if (onAvailable_) {
        onAvailable_(available_ ? std::optional<std::string>(available_->version) : std::nullopt);
    }
}

} // namespace tavlo
