#pragma once

#include "ports/release_feed.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// Reads the release feed: an RSS 2.0 document whose items carry, in the namespace
// kReleaseFeedNamespace, "build" (a whole number of at least 1), "version" and, for a channel
// other than the stable one, "channel", and whose RSS "link" is the download page. Strict: a
// document type declaration, a missing or malformed field, or more than kMaxItems items refuse
// the whole feed, with the reason as the error. Any thread.
inline constexpr std::string_view kReleaseFeedNamespace = "urn:io.orvane.tavlo:release";
inline constexpr std::size_t kMaxReleaseFeedItems = 1000;

[[nodiscard]] Expected<std::vector<FeedRelease>, std::string>
parseReleaseFeed(std::string_view feed);

} // namespace tavlo
