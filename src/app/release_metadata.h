#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/expected.h"

namespace tavlo {

// One value of the build's info table. Only strings are read; a value of any other type counts as
// absent, as a hand-edited table would have it.
using InfoValue = std::variant<std::string, std::int64_t, double, bool>;
using InfoDictionary = std::map<std::string, InfoValue, std::less<>>;

// Which build this is and which outside services it may talk to, read once at start from the info
// table generated at configure time. Construction checks every rule and never repairs a value; the
// first failing rule is the error. Any thread (an immutable value).
struct ReleaseMetadata {
    enum class Channel { debug, beta, release };

    struct ValidationError {
        enum class Kind {
            missingString,
            invalidBuild,
            invalidChannel,
            invalidURL,
            missingRequiredURL,
            invalidBoolean
        };
        Kind kind = Kind::missingString;
        std::string key;   // empty for invalidBuild and invalidChannel
        std::string value; // empty for missingString and missingRequiredURL

        // The text shown whenever the error is turned into text ("Invalid release channel:
        // nightly.").
        [[nodiscard]] std::string description() const;
        friend bool operator==(const ValidationError &, const ValidationError &) = default;
    };

    static constexpr std::string_view kVersionKey = "CFBundleShortVersionString";
    static constexpr std::string_view kBuildKey = "CFBundleVersion";
    static constexpr std::string_view kDisplayLabelKey = "TavloReleaseDisplayLabel";
    static constexpr std::string_view kChannelKey = "TavloReleaseChannel";
    // Our own feed checker stands in for an update framework, so the feed key is ours too.
    static constexpr std::string_view kUpdateFeedURLKey = "TavloUpdateFeedURL";
    static constexpr std::string_view kStableDownloadURLKey = "TavloStableDownloadURL";
    static constexpr std::string_view kCrashDSNKey = "TavloCrashDSN";
    static constexpr std::string_view kTelemetryDeckAppIDKey = "TavloTelemetryDeckAppID";
    static constexpr std::string_view kTelemetryDeckTestModeKey = "TavloTelemetryDeckTestMode";
    // The key named by the error for a build without any info table.
    static constexpr std::string_view kMissingTableKey = "Info.plist";

    std::string version;
    std::int64_t build = 1;
    std::string displayLabel;
    Channel channel = Channel::debug;
    std::optional<std::string> updateFeedURL; // URLs are kept as the validated text
    std::optional<std::string> stableDownloadURL;
    std::optional<std::string> crashReportingDSN;
    std::optional<std::string> telemetryDeckAppID;
    bool telemetryDeckTestMode = false;

    [[nodiscard]] static Expected<ReleaseMetadata, ValidationError>
    make(const InfoDictionary &info);

    friend bool operator==(const ReleaseMetadata &, const ReleaseMetadata &) = default;
};

[[nodiscard]] std::string_view rawValue(ReleaseMetadata::Channel channel);
// Exactly "debug", "beta" or "release" (case-sensitive).
[[nodiscard]] std::optional<ReleaseMetadata::Channel> parseReleaseChannel(std::string_view raw);

// The message the program stops with: "Invalid release metadata: " and the error's description.
[[nodiscard]] std::string
releaseMetadataFailureMessage(const ReleaseMetadata::ValidationError &error);

// A URL with both a scheme and a host ("https://example.com/feed"); "mailto:a@b.c" has no host.
[[nodiscard]] bool isURLWithSchemeAndHost(std::string_view text);

// The name the program calls itself in menus and permission texts: "CFBundleDisplayName" when it is
// a string, else "CFBundleName" when it is a string, else "Tavlo" (an empty string is kept).
[[nodiscard]] std::string applicationDisplayName(const InfoDictionary &info);

// The info table with the analytics app ID taken from `environmentAppID` (the environment's
// TAVLO_TELEMETRYDECK_APP_ID, read at start) when the table has none of its own: tests run a build
// made without one against a local server. A build that carries an ID always keeps it.
[[nodiscard]] InfoDictionary
withEnvironmentAnalyticsAppID(InfoDictionary info, std::optional<std::string> environmentAppID);
inline constexpr std::string_view kTelemetryDeckAppIDVariable = "TAVLO_TELEMETRYDECK_APP_ID";

// The product's privacy page as configured ("TavloPrivacyPageURL"); absent when the table has no
// such text or it is empty. Whether it is a page worth linking is the caller's to judge.
[[nodiscard]] std::optional<std::string> privacyPageAddress(const InfoDictionary &info);

// The info table of this build, generated at configure time from the project version, the build
// options and the build environment.
[[nodiscard]] const InfoDictionary &bundledInfoDictionary();

} // namespace tavlo
