#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// LZVN, the byte-oriented coder used by "bvxn" blocks; shared by the stream decoder and encoder.
namespace tavlo::detail {

enum class LzvnStatus { ok, truncated, corrupt, overLimit };

// Decodes `payload` up to its end-of-stream opcode, appending to `output`. Matches may reach back
// into anything `output` already held. `overLimit` when `output` would grow beyond `limit` bytes.
[[nodiscard]] LzvnStatus decodeLzvnPayload(std::string_view payload, std::string &output,
                                           std::size_t limit);

// Appends the LZVN payload of `data`, end-of-stream opcode included; matches stay inside `data`.
void encodeLzvnPayload(std::string_view data, std::string &output);

} // namespace tavlo::detail
