#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// LZVN, the byte-oriented coder used by "bvxn" blocks; shared by the stream decoder and encoder.
namespace tavlo::detail {

enum class LzvnStatus { ok, truncated, corrupt, overLimit };

// Decodes `payload` up to its end-of-stream opcode, appending to `output`. Matches may reach back
// into anything `output` already held. `overLimit` when `output` would grow beyond `limit` bytes.
[[nodiscard]] LzvnStatus decodeLzvnPayload(std::string_view payload, std::string &output,
                                           std::size_t limit);

// Copies `length` bytes from `distance` bytes back to `at`. A match may overlap what it produces
// (repeating the last `distance` bytes), so it is copied in pieces no longer than the distance.
inline void copyMatch(char *bytes, std::size_t at, std::size_t distance, std::size_t length) {
    if (length <= 16) { // most matches are short: a call to memcpy costs more than the copy
        for (std::size_t i = 0; i < length; ++i) {
            bytes[at + i] = bytes[at + i - distance];
        }
        return;
    }
    if (distance == 1) {
        std::memset(bytes + at, bytes[at - 1], length);
        return;
    }
    while (length > 0) {
        const auto piece = length < distance ? length : distance;
        std::memcpy(bytes + at, bytes + at - distance, piece);
        at += piece;
        length -= piece;
    }
}

// Appends the LZVN payload of `data`, end-of-stream opcode included; matches stay inside `data`.
void encodeLzvnPayload(std::string_view data, std::string &output);

} // namespace tavlo::detail
