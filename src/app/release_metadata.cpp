/*
 * Turns the build's info table into checked release metadata, or into the first error met. make
 * reads its values through stringFor, which trims text and treats blank or non-string values as
 * absent; urlFor and buildNumber add their own checks on top. The order of checks in make decides
 * which error is reported when several values are bad. withEnvironmentAnalyticsAppID works on the
 * table, so it has to run before make for its ID to count.
 */
#include "app/release_metadata.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "foundation/text.h"

namespace tavlo {

namespace {

using Error = ReleaseMetadata::ValidationError;
using Kind = ReleaseMetadata::ValidationError::Kind;

// Works on code points, so whitespace of several bytes is removed whole; whitespace inside the
// text stays. For "  1.2 " begin stops at 2 and end at 5, which leaves "1.2".
std::string trimmed(std::string_view text) {
    const auto points = codePoints(text);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && isWhitespace(points[begin])) {
        ++begin;
    }
    // Stopping at begin keeps the range valid for text made of whitespace alone, which comes out
    // empty.
    while (end > begin && isWhitespace(points[end - 1])) {
        --end;
    }
    return fromCodePoints(std::u32string_view(points).substr(begin, end - begin));
}

// Absent when the key is missing, holds another type, or is empty after trimming.
std::optional<std::string> stringFor(const InfoDictionary &info, std::string_view key) {
    const auto found = info.find(key);
    if (found == info.end()) {
        return std::nullopt;
    }
    const auto *text = std::get_if<std::string>(&found->second);
    if (text == nullptr) {
        return std::nullopt;
    }
    auto value = trimmed(*text);
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

// Has three outcomes: an absent value is a success holding nothing, a well-formed URL is a success
// holding its text, and anything else is an error. Whether absence matters is decided later, in
// make.
Expected<std::optional<std::string>, Error> urlFor(const InfoDictionary &info,
                                                   std::string_view key) {
    auto text = stringFor(info, key);
    if (!text) {
        return std::optional<std::string>{};
    }
    if (!isURLWithSchemeAndHost(*text)) {
        return makeUnexpected(Error{Kind::invalidURL, std::string(key), *text});
    }
    return std::optional<std::string>{std::move(*text)};
}

// Accepts a whole number from 1 up, with at most one leading plus, which is removed here because
// from_chars does not take one. "+42" gives 42; "0", "-3" and "++5" give nothing.
std::optional<std::int64_t> buildNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must reach the end of the text, or "12a" would pass as 12. A number too large for 64
    // bits sets the error code and is refused as well.
    if (error != std::errc{} || end != text.data() + text.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

// A scheme starts with a letter; digits, plus, minus and dot may only follow, so "h2" passes and
// "2h" does not.
bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) {
        return letter;
    }
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Characters a URL may hold without escaping; anything else (spaces, quotes, braces, bytes above
// 0x7F) makes the text no URL at all, as a strict URL parser would say.
bool isURLCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

} // namespace

std::string Error::description() const {
    switch (kind) {
    case Kind::missingString:
        return "Missing release metadata value for " + key + ".";
    case Kind::invalidBuild:
        return "Invalid bundle build number: " + value + ".";
    case Kind::invalidChannel:
        return "Invalid release channel: " + value + ".";
    case Kind::invalidURL:
        return "Invalid URL for " + key + ": " + value + ".";
    case Kind::missingRequiredURL:
        return "Missing required release URL for " + key + ".";
    case Kind::invalidBoolean:
        return "Invalid Boolean for " + key + ": " + value + ". Expected YES or NO.";
    }
    // Reached only if kind holds a number that is none of the enumerators.
    return {};
}

std::string_view rawValue(ReleaseMetadata::Channel channel) {
    switch (channel) {
    case ReleaseMetadata::Channel::debug:
        return "debug";
    case ReleaseMetadata::Channel::beta:
        return "beta";
    case ReleaseMetadata::Channel::release:
        return "release";
    }
    return "debug";
}

// The inverse of rawValue. A new channel must be added to both functions: here it would be
// refused, and there it would be written as "debug".
std::optional<ReleaseMetadata::Channel> parseReleaseChannel(std::string_view raw) {
    if (raw == "debug")
        return ReleaseMetadata::Channel::debug;
    if (raw == "beta")
        return ReleaseMetadata::Channel::beta;
    if (raw == "release")
        return ReleaseMetadata::Channel::release;
    return std::nullopt;
}

std::string releaseMetadataFailureMessage(const ReleaseMetadata::ValidationError &error) {
    return "Invalid release metadata: " + error.description();
}

// Cuts the text from left to right: scheme, "//", authority, then user part, host and port within
// the authority. With the authority "u@h:80" the user part is dropped, "h" becomes the host and
// ":80" is left for the port check.
bool isURLWithSchemeAndHost(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), isURLCharacter)) {
        return false;
    }
    const auto colon = text.find(':');
    // A colon in first place would mean an empty scheme.
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(text[i], i == 0)) {
            return false;
        }
    }
    auto rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        return false;
    }
    rest.remove_prefix(2);
    // The authority ends at the first slash, question mark or hash, or runs to the end of the text
    // when there is none.
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    // Dropping everything up to the last '@' keeps the colon in a user part such as "u:p@" from
    // being taken for the start of the port.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host;
    // A host in brackets may hold colons itself, so its end is the closing bracket: "[::1]:80"
    // gives the host "::1" and leaves ":80". After the bracket only a port or nothing may follow.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
        authority.remove_prefix(close + 1);
        if (!authority.empty() && authority.front() != ':') {
            return false;
        }
    } else {
        const auto portColon = authority.find(':');
        host = authority.substr(0, portColon);
        // Leaves either nothing or the port with its colon, the same form as the bracket branch,
        // so one check below serves both.
        authority =
            portColon == std::string_view::npos ? std::string_view{} : authority.substr(portColon);
    }
    if (!authority.empty()) { // ":port"
        const auto port = authority.substr(1);
        // Only digits are required: "h:" with an empty port passes, and the number's size is not
        // checked.
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
    }
    // Catches an authority that is empty or holds only a port, such as ":80".
    return !host.empty();
}

// Fills a local value and returns it only after the last check, so a caller never gets a
// half-filled one.
Expected<ReleaseMetadata, Error> ReleaseMetadata::make(const InfoDictionary &info) {
    ReleaseMetadata metadata;

    auto version = stringFor(info, kVersionKey);
    if (!version) {
        return makeUnexpected(Error{Kind::missingString, std::string(kVersionKey), {}});
    }
    metadata.version = std::move(*version);

    const auto buildText = stringFor(info, kBuildKey);
    if (!buildText) {
        return makeUnexpected(Error{Kind::missingString, std::string(kBuildKey), {}});
    }
    const auto build = buildNumber(*buildText);
    if (!build) {
        return makeUnexpected(Error{Kind::invalidBuild, {}, *buildText});
    }
    metadata.build = *build;

    auto displayLabel = stringFor(info, kDisplayLabelKey);
    if (!displayLabel) {
        return makeUnexpected(Error{Kind::missingString, std::string(kDisplayLabelKey), {}});
    }
    metadata.displayLabel = std::move(*displayLabel);

    const auto channelText = stringFor(info, kChannelKey);
    if (!channelText) {
        return makeUnexpected(Error{Kind::missingString, std::string(kChannelKey), {}});
    }
    const auto channel = parseReleaseChannel(*channelText);
    if (!channel) {
        return makeUnexpected(Error{Kind::invalidChannel, {}, *channelText});
    }
    metadata.channel = *channel;

    // The pairs tie each key to the member it fills. A malformed URL fails the build on any
    // channel, while an absent one leaves the member empty; the beta rule below looks at that.
    for (const auto &[key, member] :
         {std::pair{kUpdateFeedURLKey, &ReleaseMetadata::updateFeedURL},
          std::pair{kStableDownloadURLKey, &ReleaseMetadata::stableDownloadURL},
          std::pair{kCrashDSNKey, &ReleaseMetadata::crashReportingDSN}}) {
        auto url = urlFor(info, key);
        if (!url) {
            return makeUnexpected(url.error());
        }
        metadata.*member = std::move(*url);
    }

    // Optional and taken as it is after trimming; a missing ID is no error.
    metadata.telemetryDeckAppID = stringFor(info, kTelemetryDeckAppIDKey);

    if (const auto testMode = stringFor(info, kTelemetryDeckTestModeKey)) {
        // Case is folded for the comparison only; the error keeps the spelling from the table.
        const auto lowered = toLower(*testMode);
        if (lowered == "yes" || lowered == "true" || lowered == "1") {
            metadata.telemetryDeckTestMode = true;
        } else if (lowered == "no" || lowered == "false" || lowered == "0") {
            metadata.telemetryDeckTestMode = false;
        } else {
            return makeUnexpected(
                Error{Kind::invalidBoolean, std::string(kTelemetryDeckTestModeKey), *testMode});
        }
    } else {
        // Without a setting, test mode follows the channel, so the channel must already be parsed:
        // on for debug, off for beta and release.
        metadata.telemetryDeckTestMode = metadata.channel == Channel::debug;
    }

    // Only a beta build must have both the feed and the stable download; when both are missing,
    // the feed is the one reported.
    if (metadata.channel == Channel::beta) {
        if (!metadata.updateFeedURL) {
            return makeUnexpected(
                Error{Kind::missingRequiredURL, std::string(kUpdateFeedURLKey), {}});
        }
        if (!metadata.stableDownloadURL) {
            return makeUnexpected(
                Error{Kind::missingRequiredURL, std::string(kStableDownloadURLKey), {}});
        }
    }
    return metadata;
}

// Reads the table directly instead of through stringFor, so the name is returned untrimmed.
std::string applicationDisplayName(const InfoDictionary &info) {
    for (const std::string_view key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (const auto found = info.find(key); found != info.end()) {
            if (const auto *text = std::get_if<std::string>(&found->second)) {
                return *text;
            }
        }
    }
    return "Tavlo";
}

std::optional<std::string> privacyPageAddress(const InfoDictionary &info) {
    return stringFor(info, "TavloPrivacyPageURL");
}

InfoDictionary withEnvironmentAnalyticsAppID(InfoDictionary info,
                                             std::optional<std::string> environmentAppID) {
    // The check goes through stringFor, so a blank or non-string entry counts as having no ID.
    if (stringFor(info, ReleaseMetadata::kTelemetryDeckAppIDKey) || !environmentAppID) {
        return info;
    }
    // Overwrites such an unusable entry, which a plain insert would leave in place. The
    // environment's text is not trimmed here; make does that, and a blank one ends up absent.
    info.insert_or_assign(std::string(ReleaseMetadata::kTelemetryDeckAppIDKey),
                          std::move(*environmentAppID));
    return info;
}

} // namespace tavlo
