#pragma once

#include <string>
#include <string_view>

namespace tavlo {

// A random (version 4) UUID in upper-case 8-4-4-4-12 form, from the system's random source.
[[nodiscard]] std::string makeUuidV4();

// Whether `text` is a UUID in 8-4-4-4-12 hexadecimal form (either case).
[[nodiscard]] bool isUuidText(std::string_view text);

} // namespace tavlo
