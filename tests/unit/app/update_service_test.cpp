#include "app/update/update_service.h"
#include "picker_ui/picker_update_offer.h"

#include "app/update/feed_update_driver.h"
#include "ports/http_url_rules.h"

#include <gtest/gtest.h>

#include "app/release_metadata.h"
#include "foundation/user_defaults.h"
#include "support/fake_update_driver.h"

namespace tavlo {
namespace {

ReleaseMetadata build(std::int64_t number) {
    ReleaseMetadata metadata;
    metadata.version = "1.0";
    metadata.build = number;
    return metadata;
}

struct InstallCase {
    std::string_view name;
    std::optional<DefaultsValue> stored;
    std::int64_t build;
    bool didInstall;
};

class UpdateServiceInstallTest : public testing::TestWithParam<InstallCase> {};

TEST_P(UpdateServiceInstallTest, TellsALaunchAfterAnUpdateAndStoresThisBuild) {
    const auto &row = GetParam();
    InMemoryUserDefaults defaults;
    if (row.stored) {
        defaults.set(UpdateService::kLastLaunchedBuildKey, *row.stored);
    }
    UpdateService service(build(row.build), defaults, nullptr);
    EXPECT_EQ(service.didInstallUpdate(), row.didInstall);
    EXPECT_EQ(defaults.integer(UpdateService::kLastLaunchedBuildKey), row.build);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateServiceInstallTest,
    testing::Values(InstallCase{"firstLaunch", std::nullopt, 42, false},
                    InstallCase{"newerBuild", DefaultsValue(std::int64_t{41}), 42, true},
                    InstallCase{"olderBuild", DefaultsValue(std::int64_t{42}), 41, false},
                    InstallCase{"sameBuild", DefaultsValue(std::int64_t{42}), 42, false},
                    InstallCase{"notAnInteger", DefaultsValue(std::string("41")), 42, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(UpdateService, StartsTheDriverAndFollowsItsReports) {
    InMemoryUserDefaults defaults;
    auto driver = std::make_unique<FakeUpdateDriver>();
    auto &fake = *driver;
    fake.canCheck = true;
    UpdateService service(build(1), defaults, std::move(driver));
    EXPECT_EQ(fake.starts, 1);
    EXPECT_TRUE(service.canCheckForUpdates().value());
    fake.reportAvailable("2.1");
    EXPECT_EQ(service.availableUpdateVersion().value(), "2.1");
    fake.reportCanCheck(false);
    service.checkForUpdates();
    EXPECT_EQ(fake.checks, 1) << "a known release can always be asked for again";
    fake.reportAvailable(std::nullopt);
    service.checkForUpdates();
    EXPECT_EQ(fake.checks, 1);
}

TEST(UpdateService, WithoutAFeedNothingCanBeChecked) {
    InMemoryUserDefaults defaults;
    UpdateService service(build(1), defaults, nullptr);
    EXPECT_FALSE(service.canCheckForUpdates().value());
    service.setAutomaticallyDownloadsUpdates(true);
    EXPECT_FALSE(service.automaticallyDownloadsUpdates().value());
}

TEST(PickerUpdateOffer, IntroducesEachVersionOnce) {
    InMemoryUserDefaults defaults;
    PickerUpdateOffer offer(defaults);
    EXPECT_FALSE(offer.availableVersion().has_value()) << "unwired: no version";
    offer.startUpdate();
    EXPECT_TRUE(offer.introduceIfNew("2.0"));
    EXPECT_FALSE(offer.introduceIfNew("2.0"));
    EXPECT_FALSE(PickerUpdateOffer(defaults).introduceIfNew("2.0")) << "also after a restart";
    EXPECT_TRUE(offer.introduceIfNew("2.1"));
    EXPECT_TRUE(offer.introduceIfNew("2.0")) << "only the last version is remembered";
}

} // namespace
} // namespace tavlo

namespace tavlo {
namespace {

struct UrlCase {
    std::string_view name;
    std::string_view url;
    bool allowed;
};

class SecureOrLoopbackURLTest : public testing::TestWithParam<UrlCase> {};

TEST_P(SecureOrLoopbackURLTest, AllowsHttpsAndLoopbackHttpOnly) {
    EXPECT_EQ(isSecureOrLoopbackURL(GetParam().url), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecureOrLoopbackURLTest,
    testing::Values(UrlCase{"https", "https://updates.example.com/feed.xml", true},
                    UrlCase{"httpsUpperCase", "HTTPS://EXAMPLE.COM/", true},
                    UrlCase{"loopbackWithPort", "http://127.0.0.1:8080/feed", true},
                    UrlCase{"loopbackRange", "http://127.4.5.6/feed", true},
                    UrlCase{"localhost", "http://localhost/feed", true},
                    UrlCase{"ipv6Loopback", "http://[::1]:9000/feed", true},
                    UrlCase{"plainHttp", "http://example.com/feed", false},
                    UrlCase{"loopbackLookalike", "http://127.0.0.1.example.com/feed", false},
                    UrlCase{"shortLoopback", "http://127.1/feed", false},
                    UrlCase{"credentials", "https://user:secret@example.com/", false},
                    UrlCase{"credentialsBeforeLoopback", "http://example.com@127.0.0.1/", false},
                    UrlCase{"file", "file:///etc/passwd", false},
                    UrlCase{"noScheme", "example.com/feed", false},
                    UrlCase{"empty", "", false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(NewestRelease, PicksTheHighestBuildOfAllowedChannelsWithAnHttpsPage) {
    const std::vector<FeedRelease> releases{
        {11, "1.1", std::nullopt, "https://example.com/1.1"},
        {13, "1.3-beta", std::string("beta"), "https://example.com/1.3"},
        {12, "1.2", std::string("release"), "https://example.com/1.2"},
        {14, "1.4", std::nullopt, "http://example.com/1.4"},
    };
    EXPECT_EQ(newestRelease(releases, 10, {})->version, "1.2");
    EXPECT_EQ(newestRelease(releases, 10, {"beta"})->version, "1.3-beta");
    EXPECT_FALSE(newestRelease(releases, 13, {"beta"}).has_value());
    EXPECT_FALSE(newestRelease({}, 1, {}).has_value());
}

} // namespace
} // namespace tavlo
