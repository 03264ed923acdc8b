#pragma once

#include <filesystem>
#include <string_view>

#include "analytics/usage_analytics.h"

namespace tavlo {

// The distribution's version from os-release text: VERSION_ID (quoted or not) read as up to three
// dotted numbers ("12" is 12.0.0, "24.04" is 24.4.0). A missing or non-numeric VERSION_ID (a
// rolling release) gives 0.0.0; a piece that is not a number ends the reading. Any thread.
[[nodiscard]] OperatingSystemVersion operatingSystemVersionFromOsRelease(std::string_view text);

// The running system's version, from /etc/os-release or else /usr/lib/os-release; 0.0.0 when
// neither can be read.
[[nodiscard]] OperatingSystemVersion
readOperatingSystemVersion(const std::filesystem::path &root = "/");

} // namespace tavlo
