#pragma once

#include <string>
#include <string_view>

namespace tavlo {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits, two per byte in byte order.
// Any thread.
[[nodiscard]] std::string sha256Hex(std::string_view bytes);

} // namespace tavlo
