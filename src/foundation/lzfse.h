#pragma once

#include "foundation/expected.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tavlo {

// Why a stream could not be decoded. `outputTooSmall` means the stream may well be sound but says
// it expands beyond the room the caller allowed; the other two mean the bytes themselves are bad.
enum class LzfseError { truncated, corrupt, outputTooSmall };

[[nodiscard]] std::string_view rawValue(LzfseError error);

// The LZFSE stream format: a sequence of blocks ("bvx-" stored, "bvxn" LZVN, "bvx1" and "bvx2"
// FSE-coded, "bvx$" end of stream). Input bytes are never trusted: every size, table count, state,
// length and distance is checked before use, so damaged input yields an error, never a read or write
// outside the buffers, and memory grows only with output actually produced (capped by the caller).
// The encoder codes each block with FSE and with LZVN and keeps the smaller, or stores it when
// neither saves space; its output is the same for the same input. Pure functions; any thread.
class Lzfse {
public:
    static constexpr std::size_t kDefaultMaxOutputBytes = std::size_t{256} * 1024 * 1024;

    // Block coding of the encoder: the smallest of the three, or always one kind.
    enum class Coder { smallest, fse, lzvn };

    // The whole decoded stream; `outputTooSmall` when it would exceed `maxOutputBytes`.
    [[nodiscard]] static Expected<std::string, LzfseError>
    decode(std::string_view stream, std::size_t maxOutputBytes = kDefaultMaxOutputBytes);

    // Decodes into `output` and answers the number of bytes written; `outputTooSmall` when it does
    // not fit (`output` then holds no promised contents).
    [[nodiscard]] static Expected<std::size_t, LzfseError> decodeInto(std::string_view stream,
                                                                      std::span<char> output);

    // A bare LZVN payload (no block header), ending with its end-of-stream opcode.
    [[nodiscard]] static Expected<std::string, LzfseError>
    decodeLzvn(std::string_view payload, std::size_t maxOutputBytes = kDefaultMaxOutputBytes);

    // A complete stream, ending with "bvx$"; the empty input gives just the end marker.
    [[nodiscard]] static std::string encode(std::string_view data, Coder coder = Coder::smallest);

    // A bare LZVN payload for `data`, ending with the end-of-stream opcode.
    [[nodiscard]] static std::string encodeLzvn(std::string_view data);
};

} // namespace tavlo
