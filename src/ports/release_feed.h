#pragma once

#include "foundation/expected.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// One release as the update feed lists it: an RSS item carrying the build number, the version
// shown to people, the channel (absent: the stable channel) and the page it is downloaded from.
struct FeedRelease {
    std::int64_t build = 0;
    std::string version;
    std::optional<std::string> channel;
    std::string downloadURL;
    friend bool operator==(const FeedRelease &, const FeedRelease &) = default;
};

// Reads a feed's text into its releases; the error says what was wrong, for the debug log.
using ReleaseFeedParser =
    std::function<Expected<std::vector<FeedRelease>, std::string>(std::string_view feed)>;

} // namespace tavlo
