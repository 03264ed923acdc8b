/*
 * Packs bytes into opcodes that carry literal bytes, a match copied from earlier output, or both,
 * and unpacks them again. The encoder scans the input once, looks up each four-byte group in a
 * hash table of earlier positions, and passes a match with the literals waiting before it to
 * emitSequence, which picks the opcode form. The decoder replays the opcodes in order. Both sides
 * start with a last distance of zero and must update it at the same opcodes, because some forms
 * leave the distance out. An end-of-stream opcode closes the payload.
 */
#include "foundation/lzfse_lzvn.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavlo::detail {
namespace {

// Opcode layout (first byte): LLMMMDDD for the short forms; L literals (0-3) follow the opcode,
// then a match of M + 3 bytes. DDD 110 reuses the previous distance, 111 takes a 16-bit distance.
constexpr std::uint8_t kEndOfStream = 0x06;
constexpr std::size_t kEndOfStreamBytes = 8;
constexpr std::size_t kMaxRunLength = 271; // the long literal and match forms: 16 + one byte
// The short form has three bits for the high part of the distance, and 6 << 8 is 1536: distance
// 1535 gives 5, the highest value free for it.
constexpr std::size_t kShortDistanceLimit = 1536; // DDD of 6 and 7 name other forms
// The medium form holds 14 distance bits, six in its second byte and eight in its third.
constexpr std::size_t kMediumDistanceLimit = 16384;
constexpr std::size_t kLzvnMaxDistance = 65535;
// Five match bits: 31 + 3.
constexpr std::size_t kMediumMatchLimit = 34;
constexpr std::size_t kLzvnMinMatch = 4;
constexpr int kLzvnMaxHashBits = 14;
constexpr int kLzvnMinHashBits = 8;

[[nodiscard]] bool isUndefined(std::uint8_t op) {
    // Previous-distance forms without literals are reserved (save the end and nop codes), as are
    // the rows where the match field would overlap the medium and literal forms.
    if ((op & 0xC7) == 0x06) {
        return op != 0x06 && op != 0x0E && op != 0x16;
    }
    // Read as short forms, the first row would be one literal with a match of 9 or 10, the second
    // three literals with a match of 5 or 6. The short match limit in emitSequence keeps the
    // encoder out of both.
    return (op >= 0x70 && op <= 0x7F) || (op >= 0xD0 && op <= 0xDF);
}

std::uint32_t readLittleEndian32(std::string_view data, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 3])) << 24;
}

// The product wraps at 32 bits and its top `bits` bits are kept, so the result indexes a table of
// 1 << bits slots.
std::size_t hashOf(std::uint32_t value, int bits) {
    return (value * 2654435761u) >> (32 - bits);
}

void appendByte(std::string &output, std::size_t value) {
    output.push_back(static_cast<char>(static_cast<std::uint8_t>(value)));
}

// 300 literals become a run of 271 (E0 FF) and one of 29 (E0 0D), each opcode followed by its
// bytes.
void emitLiteralRun(std::string &output, std::string_view literals) {
    while (!literals.empty()) {
        const auto count = std::min(literals.size(), kMaxRunLength);
        if (count >= 16) {
            appendByte(output, 0xE0);
            appendByte(output, count - 16);
        } else {
            appendByte(output, 0xE0 | count);
        }
        output.append(literals.substr(0, count));
        literals.remove_prefix(count);
    }
}

// These opcodes name no distance: the decoder reuses the last one, so the opcode that set it must
// already be written.
void emitMatchContinuation(std::string &output, std::size_t length) {
    while (length > 0) {
        const auto count = std::min(length, kMaxRunLength);
        if (count >= 16) {
            appendByte(output, 0xF0);
            appendByte(output, count - 16);
        } else {
            appendByte(output, 0xF0 | count);
        }
        length -= count;
    }
}

// Literals, then a match of `length` bytes `distance` back (length >= 4).
void emitSequence(std::string &output, std::string_view literals, std::size_t length,
                  std::size_t distance, std::size_t &previousDistance) {
    // An opcode with a match has room for at most three literals. A longer run goes out first and
    // the match then counts as having none.
    if (literals.size() > 3) {
        emitLiteralRun(output, literals);
        literals = {};
    }
    const auto literalCount = literals.size();
    // The short previous-distance form is reserved when there are no literals, so the continuation
    // form carries the whole match.
    if (literalCount == 0 && distance == previousDistance) {
        emitMatchContinuation(output, length);
        return;
    }
    // The short forms share one byte between literal count and match length.
    const auto shortMatchLimit = 10 - 2 * literalCount;
    // The part of the match the first opcode covers; continuations carry the rest. The short limit
    // is 10, 8, 6 or 4 bytes for 0, 1, 2 or 3 literals.
    std::size_t first = 0;
    if (distance == previousDistance) {
        first = std::min(length, shortMatchLimit);
        appendByte(output, literalCount << 6 | (first - 3) << 3 | 6);
    } else if (distance < kShortDistanceLimit && length <= shortMatchLimit) {
        // One literal, length 5 and distance 300 give 0x40 | 2 << 3 | 1 = 0x51, then 0x2C.
        first = length;
        appendByte(output, literalCount << 6 | (first - 3) << 3 | distance >> 8);
        appendByte(output, distance & 0xFF);
    } else if (distance < kMediumDistanceLimit) {
        // No literals, length 40 and distance 2000 give A7 43 1F for the first 34 bytes; the other
        // 6 follow as F6.
        first = std::min(length, kMediumMatchLimit);
        appendByte(output, 0xA0 | literalCount << 3 | (first - 3) >> 2);
        appendByte(output, ((first - 3) & 3) | (distance & 63) << 2);
        appendByte(output, distance >> 6);
    } else {
        first = std::min(length, shortMatchLimit);
        appendByte(output, literalCount << 6 | (first - 3) << 3 | 7);
        appendByte(output, distance & 0xFF);
        appendByte(output, distance >> 8);
    }
    // The decoder expects the literals right after the opcode and its distance bytes, ahead of any
    // continuation.
    output.append(literals);
    previousDistance = distance;
    if (length > first) {
        emitMatchContinuation(output, length - first);
    }
}

} // namespace

LzvnStatus decodeLzvnPayload(std::string_view payload, std::string &output, std::size_t limit) {
    // Keeps `limit - size` below from wrapping around.
    if (output.size() > limit) {
        return LzvnStatus::overLimit;
    }
    // `output` grows ahead of `size` (geometrically, never past `limit`) and is cut back at the end.
    std::size_t size = output.size();
    const auto reserve = [&](std::size_t extra) {
        if (extra > limit - size) {
            return false;
        }
        if (size + extra > output.size()) {
            output.resize(std::min(limit, std::max(size + extra, 2 * output.size())));
        }
        return true;
    };
    // Failures end here too, so the output keeps what was decoded before the error, without the
    // spare room.
    const auto finish = [&](LzvnStatus status) {
        output.resize(size);
        return status;
    };
    std::size_t pos = 0;
    std::size_t distance = 0; // none yet: a match needs a distance first
    const auto byteAt = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(payload[at]));
    };
    while (pos < payload.size()) {
        const auto op = static_cast<std::uint8_t>(payload[pos]);
        const auto left = payload.size() - pos;
        if (op == kEndOfStream) {
            return finish(left < kEndOfStreamBytes ? LzvnStatus::truncated : LzvnStatus::ok);
        }
        if (op == 0x0E || op == 0x16) { // nop
            ++pos;
            continue;
        }
        if (isUndefined(op)) {
            return finish(LzvnStatus::corrupt);
        }
        std::size_t literals = 0;
        std::size_t match = 0;
        std::size_t opSize = 1;
        // The E and F rows must be sorted out before the short forms, where their top two bits
        // would read as three literals.
        if (op == 0xE0 || op == 0xF0) {
            if (left < 2) {
                return finish(LzvnStatus::truncated);
            }
            (op == 0xE0 ? literals : match) = byteAt(pos + 1) + 16;
            opSize = 2;
        } else if (op > 0xE0 && op < 0xF0) {
            literals = op & 0x0F;
        } else if (op > 0xF0) {
            match = op & 0x0F;
        } else if (op >= 0xA0 && op <= 0xBF) {
            if (left < 3) {
                return finish(LzvnStatus::truncated);
            }
            literals = (op >> 3) & 3;
            match = (static_cast<std::size_t>(op & 7) << 2 | (byteAt(pos + 1) & 3)) + 3;
            distance = byteAt(pos + 1) >> 2 | byteAt(pos + 2) << 6;
            opSize = 3;
        } else {
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            const auto distanceField = op & 7;
            if (distanceField == 7) {
                if (left < 3) {
                    return finish(LzvnStatus::truncated);
                }
                distance = byteAt(pos + 1) | byteAt(pos + 2) << 8;
                opSize = 3;
            } else if (distanceField != 6) {
                // A field of 6 leaves `distance` as an earlier opcode set it.
                if (left < 2) {
                    return finish(LzvnStatus::truncated);
                }
                distance = static_cast<std::size_t>(distanceField) << 8 | byteAt(pos + 1);
                opSize = 2;
            }
        }
        pos += opSize;
        if (literals > 0) {
            // Literals are copied before the match, which may reach back into them.
            if (payload.size() - pos < literals) {
                return finish(LzvnStatus::truncated);
            }
            if (!reserve(literals)) {
                return finish(LzvnStatus::overLimit);
            }
            std::memcpy(output.data() + size, payload.data() + pos, literals);
            size += literals;
            pos += literals;
        }
        if (match > 0) {
            // Zero means no distance was set or a zero was coded; more than `size` would reach in
            // front of the output.
            if (distance == 0 || distance > size) {
                return finish(LzvnStatus::corrupt);
            }
            if (!reserve(match)) {
                return finish(LzvnStatus::overLimit);
            }
            copyMatch(output.data(), size, distance, match);
            size += match;
        }
    }
    return finish(LzvnStatus::truncated);
}

void encodeLzvnPayload(std::string_view data, std::string &output) {
    const auto size = data.size();
    // A table no larger than the input needs: short inputs are common and should stay cheap.
    int hashBits = kLzvnMinHashBits;
    // 1000 input bytes get 1024 slots; the table has between 256 and 16384.
    while (hashBits < kLzvnMaxHashBits && (std::size_t{1} << hashBits) < size) {
        ++hashBits;
    }
    std::vector<std::int64_t> lastSeen(std::size_t{1} << hashBits, -1);
    std::size_t previousDistance = 0;
    std::size_t literalStart = 0;
    std::size_t pos = 0;
    // The last three bytes cannot start a match and end up as literals. Empty input yields just
    // the end-of-stream bytes.
    while (pos + kLzvnMinMatch <= size) {
        const auto value = readLittleEndian32(data, pos);
        auto &slot = lastSeen[hashOf(value, hashBits)];
        const auto candidate = slot;
        slot = static_cast<std::int64_t>(pos);
        // Different groups can share a slot, so the bytes themselves are compared before the
        // candidate counts as a match.
        if (candidate < 0 || pos - static_cast<std::size_t>(candidate) > kLzvnMaxDistance ||
            readLittleEndian32(data, static_cast<std::size_t>(candidate)) != value) {
            ++pos;
            continue;
        }
        const auto from = static_cast<std::size_t>(candidate);
        std::size_t length = kLzvnMinMatch;
        // The match may run into the bytes it produces: in "aaaaaa" position 1 matches position 0
        // for 5 bytes at distance 1.
        while (pos + length < size && data[from + length] == data[pos + length]) {
            ++length;
        }
        emitSequence(output, data.substr(literalStart, pos - literalStart), length, pos - from,
                     previousDistance);
        // Remember the positions inside the match too, so repeats of its middle are found.
        for (auto inner = pos + 1; inner < pos + length && inner + kLzvnMinMatch <= size; ++inner) {
            lastSeen[hashOf(readLittleEndian32(data, inner), hashBits)] =
                static_cast<std::int64_t>(inner);
        }
        pos += length;
        literalStart = pos;
    }
    emitLiteralRun(output, data.substr(literalStart));
    appendByte(output, kEndOfStream);
    output.append(kEndOfStreamBytes - 1, '\0');
}

} // namespace tavlo::detail
