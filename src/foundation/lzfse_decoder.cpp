/*
 * Decodes a sequence of compressed blocks into one string. decodeStream reads each block's magic
 * and copies stored bytes, hands LZVN payloads to detail::decodeLzvnPayload, or rebuilds an
 * FSE-coded block, until the end marker. An FSE block is handled in a fixed order: a header reader
 * fills FseBlockHeader, headerIsSound bounds its values, buildTable makes the state tables, and
 * decodeFseBlock decodes the literals before it replays literal runs and matches. Later steps
 * index tables and size buffers by what earlier ones checked, so the order must hold. Blocks
 * append to the same output, and a match in an FSE block may reach back into earlier blocks.
 */
#include "foundation/lzfse.h"

#include "foundation/lzfse_format.h"
#include "foundation/lzfse_lzvn.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace tavlo {
namespace {

using namespace detail::lzfse_format;


// Reserving for more than this many output bytes per input byte waits for the output to appear.
constexpr std::size_t kPlausibleExpansion = 64;

enum class Failure { truncated, corrupt, outputTooSmall };

LzfseError toError(Failure failure) {
    switch (failure) {
    case Failure::truncated:
        return LzfseError::truncated;
    case Failure::corrupt:
        return LzfseError::corrupt;
    case Failure::outputTooSmall:
        return LzfseError::outputTooSmall;
    }
    return LzfseError::corrupt;
}

// Builds the value byte by byte, lowest first, so host byte order and alignment do not matter: 62
// 76 78 2D gives 0x2D787662. The caller must have checked that four bytes exist at `at`.
std::uint32_t load32(std::string_view data, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The step through uint8_t keeps a signed char such as 0xFF from spreading ones over the
        // higher bytes.
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + i])) << (8 * i);
    }
    return value;
}

std::uint64_t load64(std::string_view data, std::size_t at) {
    return load32(data, at) | static_cast<std::uint64_t>(load32(data, at + 4)) << 32;
}

std::uint16_t load16(std::string_view data, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[at]) |
                                      static_cast<std::uint8_t>(data[at + 1]) << 8);
}

// `width` must stay below 64, or the shift that makes the mask is undefined.
std::uint32_t bitField(std::uint64_t word, int offset, int width) {
    return static_cast<std::uint32_t>((word >> offset) & ((std::uint64_t{1} << width) - 1));
}

// The counts and states of one FSE-coded block, whichever header version carried them.
struct FseBlockHeader {
    // The bytes this block adds to the output; decoding must land on this count exactly.
    std::uint32_t rawBytes = 0;
    std::uint32_t literalCount = 0;
    std::uint32_t matchCount = 0;
    // The literal stream comes first in the payload and the L, M, D stream directly after it, so
    // this size also tells where the second one starts.
    std::uint32_t literalPayloadBytes = 0;
    std::uint32_t lmdPayloadBytes = 0;
    int literalBits = 0; // 0 or negative: unused high bits of the last byte of each bit stream
    int lmdBits = 0;
    // Starting states of the four literal decoders, which take turns on one bit stream.
    std::array<std::uint32_t, 4> literalStates{};
    std::uint32_t lState = 0;
    std::uint32_t mState = 0;
    std::uint32_t dState = 0;
    std::array<std::uint16_t, kLSymbols> lFreq{};
    std::array<std::uint16_t, kMSymbols> mFreq{};
    std::array<std::uint16_t, kDSymbols> dFreq{};
    std::array<std::uint16_t, kLiteralSymbols> literalFreq{};
};

template <std::size_t N> bool frequenciesFit(const std::array<std::uint16_t, N> &freq,
                                             std::uint32_t states) {
    // The sum cannot wrap for these tables: even 65,537 entries of 65,535 would still fit in 32
    // bits.
    std::uint32_t sum = 0;
    for (const auto f : freq) {
        sum += f;
    }
    // A larger sum would make buildTable write past its table. A smaller one is accepted and
    // leaves the last entries at zero.
    return sum <= states;
}

// Guards what decodeFseBlock uses without further tests: the starting states index tables
// directly, and the bit counts must leave 1 to 8 usable bits in a stream's last byte. The last
// condition caps the output growth by what the block could produce: 10 literals and no matches
// allow at most 10 bytes.
bool headerIsSound(const FseBlockHeader &h) {
    return h.literalCount <= kMaxLiteralsPerBlock && h.matchCount <= kMaxMatchesPerBlock &&
           std::all_of(h.literalStates.begin(), h.literalStates.end(),
                       [](std::uint32_t s) { return s < kLiteralStates; }) &&
           h.lState < kLStates && h.mState < kMStates && h.dState < kDStates &&
           h.literalBits <= 0 && h.literalBits >= -7 && h.lmdBits <= 0 && h.lmdBits >= -7 &&
           frequenciesFit(h.lFreq, kLStates) && frequenciesFit(h.mFreq, kMStates) &&
           frequenciesFit(h.dFreq, kDStates) && frequenciesFit(h.literalFreq, kLiteralStates) &&
           std::uint64_t{h.rawBytes} <=
               std::uint64_t{h.literalCount} + std::uint64_t{h.matchCount} * kMaxMatchLength;
}

// A frequency in the version 2 header: a prefix code of 2 to 14 bits, least significant first.
// Answers the value and its bit count.
std::pair<std::uint32_t, int> decodeFrequency(std::uint32_t bits) {
    static constexpr std::array<std::uint8_t, 32> kBitCount = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2,
                                                               5, 2, 3, 2, 14, 2, 3, 2, 5, 2, 3,
                                                               2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
    static constexpr std::array<std::uint8_t, 32> kValue = {0, 2, 1, 4, 0, 3, 1, 0, 0, 2, 1,
                                                            5, 0, 3, 1, 0, 0, 2, 1, 6, 0, 3,
                                                            1, 0, 0, 2, 1, 7, 0, 3, 1, 0};
    // Five bits are enough to tell the code lengths apart. A shorter code fills several rows, one
    // for each setting of the bits that already belong to the next code.
    const auto low = bits & 31;
    const int count = kBitCount[low];
    // Here only the low four bits are the prefix; the next four carry the value, giving 8 to 23.
    // The 14-bit form below continues from there with ten value bits, 24 to 1047.
    if (count == 8) {
        return {8 + ((bits >> 4) & 0x0F), count};
    }
    if (count == 14) {
        return {24 + ((bits >> 4) & 0x3FF), count};
    }
    return {kValue[low], count};
}

// Reads fixed offsets, so `header` must hold all of kV1HeaderBytes. It cannot fail itself; the
// optional only matches readV2Header, as decodeStream picks between the two in one expression.
std::optional<FseBlockHeader> readV1Header(std::string_view header) {
    FseBlockHeader h;
    h.rawBytes = load32(header, 4);
    // Offset 8 holds the total payload size, which the two stream sizes already give.
    h.literalCount = load32(header, 12);
    h.matchCount = load32(header, 16);
    h.literalPayloadBytes = load32(header, 20);
    h.lmdPayloadBytes = load32(header, 24);
    // Stored as a full signed number, so 0xFFFFFFFD means -3. Nothing limits it here;
    // headerIsSound does.
    h.literalBits = static_cast<std::int32_t>(load32(header, 28));
    for (std::size_t i = 0; i < 4; ++i) {
        h.literalStates[i] = load16(header, 32 + 2 * i);
    }
    h.lmdBits = static_cast<std::int32_t>(load32(header, 40));
    h.lState = load16(header, 44);
    h.mState = load16(header, 46);
    h.dState = load16(header, 48);
    std::size_t at = 50;
    // Both tables are walked with kLSymbols, so the L and M alphabets must have the same size.
    for (auto *table : {h.lFreq.data(), h.mFreq.data()}) {
        for (std::size_t i = 0; i < kLSymbols; ++i, at += 2) {
            table[i] = load16(header, at);
        }
    }
    for (auto &f : h.dFreq) {
        f = load16(header, at);
        at += 2;
    }
    for (auto &f : h.literalFreq) {
        f = load16(header, at);
        at += 2;
    }
    return h;
}

std::optional<FseBlockHeader> readV2Header(std::string_view header) {
    FseBlockHeader h;
    h.rawBytes = load32(header, 4);
    const auto w0 = load64(header, 8);
    const auto w1 = load64(header, 16);
    // The low 32 bits of this word are the header's own size, which decodeStream has already used
    // to cut `header`.
    const auto w2 = load64(header, 24);
    h.literalCount = bitField(w0, 0, 20);
    h.literalPayloadBytes = bitField(w0, 20, 20);
    h.matchCount = bitField(w0, 40, 20);
    // Three stored bits hold 0 to 7, so subtracting 7 gives -7 to 0; a stored 7 means the last
    // byte is fully used.
    h.literalBits = static_cast<int>(bitField(w0, 60, 3)) - 7;
    for (std::size_t i = 0; i < 4; ++i) {
        h.literalStates[i] = bitField(w1, static_cast<int>(10 * i), 10);
    }
    h.lmdPayloadBytes = bitField(w1, 40, 20);
    h.lmdBits = static_cast<int>(bitField(w1, 60, 3)) - 7;
    h.lState = bitField(w2, 32, 10);
    h.mState = bitField(w2, 42, 10);
    h.dState = bitField(w2, 52, 10);

    // The frequency tables, in the order L, M, D, literals, end exactly at the header's end.
    std::array<std::uint16_t *, kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols> slots{};
    // The codes run on from one table to the next without alignment, so pointers to all the
    // entries let a single loop fill the four arrays.
    std::size_t n = 0;
    for (auto &f : h.lFreq) {
        slots[n++] = &f;
    }
    for (auto &f : h.mFreq) {
        slots[n++] = &f;
    }
    for (auto &f : h.dFreq) {
        slots[n++] = &f;
    }
    for (auto &f : h.literalFreq) {
        slots[n++] = &f;
    }
    std::size_t at = kV2FixedHeaderBytes;
    if (at == header.size()) {
        return h; // no tables: every frequency is zero
    }
    std::uint32_t accumulator = 0;
    int accumulatedBits = 0;
    for (auto *slot : slots) {
        // Refills to at least 25 bits unless the header is used up, which covers the longest code
        // of 14.
        while (at < header.size() && accumulatedBits + 8 <= 32) {
            accumulator |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(header[at]))
                           << accumulatedBits;
            accumulatedBits += 8;
            ++at;
        }
        const auto [value, bits] = decodeFrequency(accumulator);
        // Past the header's end the missing bits look like zeros, and zeros form a valid short
        // code. Only this comparison tells a real code from an invented one.
        if (bits > accumulatedBits) {
            return std::nullopt;
        }
        *slot = static_cast<std::uint16_t>(value);
        accumulator >>= bits;
        accumulatedBits -= bits;
    }
    // Fewer than eight spare bits are padding in the last byte. A whole spare byte, or bytes never
    // loaded, means the header's size does not match its tables.
    if (accumulatedBits >= 8 || at != header.size()) {
        return std::nullopt;
    }
    return h;
}

// Reads a bit stream backwards: the encoder wrote it forwards, so the last bits written come first.
// The stream's last byte carries `-extraBits` unused (zero) high bits.
class BackwardBits {
public:
    // Fails when the stream is empty or its unused bits are not zero.
    [[nodiscard]] bool start(std::string_view bytes, int extraBits) {
        bytes_ = bytes;
        if (bytes_.empty()) {
            return false;
        }
        next_ = bytes_.size() - 1;
        const auto last = static_cast<std::uint8_t>(bytes_[next_]);
        // With extraBits of -3, five bits are usable and the top three must be zero. The range -7
        // to 0 that headerIsSound enforces keeps the shift valid.
        const int used = 8 + extraBits;
        if ((last >> used) != 0) {
            return false;
        }
        accumulator_ = last;
        bits_ = used;
        return true;
    }

    // At most 32 bits; nothing when the stream has fewer left.
    [[nodiscard, gnu::always_inline]] std::optional<std::uint32_t> pull(int count) {
        if (bits_ < count) {
            // Loading only at 56 bits or fewer keeps the total within the 64-bit accumulator. Each
            // earlier byte goes in below the bits already held, so those are still delivered
            // first.
            while (bits_ <= 56 && next_ > 0) {
                accumulator_ = accumulator_ << 8 | static_cast<std::uint8_t>(bytes_[--next_]);
                bits_ += 8;
            }
            if (bits_ < count) {
                return std::nullopt;
            }
        }
        bits_ -= count;
        // Takes the highest bits held: from 10110100 a pull of 3 gives 101 and keeps 10100. A
        // refill happens only for a count above zero, so bits_ is at most 63 here and the shift is
        // defined.
        const auto value = static_cast<std::uint32_t>(accumulator_ >> bits_);
        // Delivered bits must be cleared, or the next refill would shift them up and a later pull
        // would return them again.
        accumulator_ &= bits_ == 0 ? 0 : (std::uint64_t{1} << bits_) - 1;
        return value;
    }

private:
    std::string_view bytes_;
    std::size_t next_ = 0; // bytes below this index are not loaded yet
    std::uint64_t accumulator_ = 0;
    int bits_ = 0;
};

// One decoding-table entry: the symbol (or value base), the bits to read and the next-state base.
struct FseEntry {
    std::uint32_t valueBase = 0; // the literal byte, or the base of a length or distance
    std::uint8_t stateBits = 0;
    std::uint8_t extraBits = 0;
    std::uint16_t stateBase = 0;
};

// Spreads the states over the symbols in symbol order. A symbol of frequency f owns f consecutive
// states; the first ones read k bits, the rest k - 1, where k makes (f << k) reach the state count.
template <std::size_t N>
std::vector<FseEntry> buildTable(std::uint32_t states, const std::array<std::uint16_t, N> &freq,
                                 const std::uint8_t *extraBits, const std::uint32_t *bases) {
    // Entries that no symbol claims stay zero: they yield value 0, read no bits and lead to state
    // 0.
    std::vector<FseEntry> table(states);
    const auto stateZeros = std::countl_zero(states);
    std::size_t at = 0;
    for (std::size_t symbol = 0; symbol < N; ++symbol) {
        const std::uint32_t f = freq[symbol];
        if (f == 0) {
            continue;
        }
        // The state count must be a power of two for this to work. With 64 states and f = 5, k is
        // 29 - 25 = 4.
        const auto k = std::countl_zero(f) - stateZeros;
        // Continuing with 64 states and f = 5, wide is (128 >> 4) - 5 = 3. Those three entries
        // read 4 bits from bases 16, 32 and 48, and the other two read 3 bits from bases 0 and 8,
        // so together they reach each state from 0 to 63 exactly once. When f equals the state
        // count, k is 0 and every entry is wide, so k - 1 is never used.
        const auto wide = ((2 * states) >> k) - f; // states reading k bits
        for (std::uint32_t j = 0; j < f; ++j, ++at) {
            auto &e = table[at];
            // Literals pass no bases, so their symbol is the byte itself.
            e.valueBase = bases != nullptr ? bases[symbol] : static_cast<std::uint32_t>(symbol);
            e.extraBits = extraBits != nullptr ? extraBits[symbol] : 0;
            if (j < wide) {
                e.stateBits = static_cast<std::uint8_t>(k);
                e.stateBase = static_cast<std::uint16_t>(((f + j) << k) - states);
            } else {
                e.stateBits = static_cast<std::uint8_t>(k - 1);
                e.stateBase = static_cast<std::uint16_t>((j - wide) << (k - 1));
            }
        }
    }
    return table;
}

// Next symbol's value and the state after it; the state bits sit above the value's extra bits.
[[gnu::always_inline]] inline std::optional<std::uint32_t> decodeValue(const std::vector<FseEntry> &table, std::uint32_t &state,
                                         BackwardBits &bits) {
    const auto &e = table[state];
    // One pull fetches both parts. With 3 state bits and 2 extra bits, 10110 splits into 101,
    // added to the state base, and 10, added to the value base.
    const auto read = bits.pull(e.stateBits + e.extraBits);
    if (!read) {
        return std::nullopt;
    }
    const auto next = e.stateBase + (*read >> e.extraBits);
    // Checked before it is stored, since the next call indexes the table with the state unchecked.
    if (next >= table.size()) {
        return std::nullopt;
    }
    state = next;
    return e.valueBase + (*read & ((std::uint32_t{1} << e.extraBits) - 1));
}

// Decodes one FSE block's payload, appending exactly `rawBytes` to `output`.
std::optional<Failure> decodeFseBlock(const FseBlockHeader &h, std::string_view payload,
                                      std::string &output) {
    const auto literalTable =
        buildTable(kLiteralStates, h.literalFreq, nullptr, nullptr);
    const auto lTable = buildTable(kLStates, h.lFreq, kLExtraBits.data(), kLBase.data());
    const auto mTable = buildTable(kMStates, h.mFreq, kMExtraBits.data(), kMBase.data());
    const auto dTable = buildTable(kDStates, h.dFreq, kDExtraBits.data(), kDBase.data());

    // Four interleaved literal states; the count is padded up to a multiple of four.
    const auto literalSlots = (static_cast<std::size_t>(h.literalCount) + 3) / 4 * 4;
    // A count of 5 makes 8 slots. The three padding values are decoded like the others but never
    // copied, because runs are checked against literalCount.
    std::vector<std::uint8_t> literals(literalSlots);
    if (literalSlots > 0) {
        BackwardBits bits;
        // All literals are decoded before any match, as the runs below copy from this buffer. The
        // caller has made sure that the payload holds both streams.
        if (!bits.start(payload.substr(0, h.literalPayloadBytes), h.literalBits)) {
            return Failure::corrupt;
        }
        auto states = h.literalStates;
        for (std::size_t i = 0; i < literalSlots; i += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                const auto &e = literalTable[states[j]];
                // The state alone already determines the byte; the bits read here only choose the
                // next state.
                const auto read = bits.pull(e.stateBits);
                if (!read) {
                    return Failure::corrupt;
                }
                literals[i + j] = static_cast<std::uint8_t>(e.valueBase);
                states[j] = e.stateBase + *read;
                if (states[j] >= kLiteralStates) {
                    return Failure::corrupt;
                }
            }
        }
    }

    const auto blockStart = output.size();
    const auto blockEnd = blockStart + h.rawBytes;
    // Grown once to the block's final size, and `out` is taken afterwards because a resize may
    // move the buffer. The size was checked against the header's counts and the caller's limit
    // before this point.
    output.resize(blockEnd);
    char *out = output.data();
    std::size_t at = blockStart;
    std::size_t literalAt = 0;
    if (h.matchCount > 0) {
        BackwardBits bits;
        if (!bits.start(payload.substr(h.literalPayloadBytes, h.lmdPayloadBytes), h.lmdBits)) {
            return Failure::corrupt;
        }
        auto lState = h.lState;
        auto mState = h.mState;
        auto dState = h.dState;
        std::size_t distance = 0; // a zero distance symbol repeats the previous one
        for (std::uint32_t n = 0; n < h.matchCount; ++n) {
            // The three values share one bit stream, so they must be pulled in the order L, M, D.
            const auto l = decodeValue(lTable, lState, bits);
            const auto m = decodeValue(mTable, mState, bits);
            const auto d = decodeValue(dTable, dState, bits);
            if (!l || !m || !d) {
                return Failure::corrupt;
            }
            // The distance carries over between matches but starts at zero in each block, so a
            // first match that asks for a repeat finds none and is refused below.
            if (*d != 0) {
                distance = *d;
            }
            // Written as subtractions so that no sum can overflow. They cannot wrap either:
            // literalAt never passes literalCount, at never passes blockEnd, and the last one is
            // reached only once *l is known to fit.
            if (*l > h.literalCount - literalAt || *l > blockEnd - at ||
                *m > blockEnd - at - *l) {
                return Failure::corrupt;
            }
            if (*l > 0) { // with no literals at all their buffer has no address to copy from
                std::memcpy(out + at, literals.data() + literalAt, *l);
                at += *l;
                literalAt += *l;
            }
            if (*m > 0) {
                // `at` counts from the start of the whole output, not of this block, which is what
                // lets a match refer to earlier blocks but not before the first byte.
                if (distance == 0 || distance > at) {
                    return Failure::corrupt;
                }
                detail::copyMatch(out, at, distance, *m);
                at += *m;
            }
        }
    }
    // Literals reach the output only through L, M, D triples, a run without a match having M of
    // zero. A block with no triples therefore passes only if it announces no bytes.
    if (at != blockEnd) {
        return Failure::corrupt;
    }
    return std::nullopt;
}

// The output size the block headers announce, read without decoding, so the output can be
// allocated once; nothing is trusted here, a bad header only ends the estimate.
std::size_t announcedSize(std::string_view stream, std::size_t limit) {
    std::uint64_t total = 0;
    // The end marker fits none of the branches below, so the walk stops there as it does at an
    // unknown block.
    while (stream.size() >= 8 && total < limit) {
        const auto magic = load32(stream, 0);
        const std::uint64_t rawBytes = load32(stream, 4);
        std::uint64_t blockBytes = 0;
        if (magic == kRawMagic) {
            blockBytes = 8 + rawBytes;
        } else if (magic == kLzvnMagic && stream.size() >= 12) {
            blockBytes = 12 + std::uint64_t{load32(stream, 8)};
        } else if (magic == kFseV2Magic && stream.size() >= kV2FixedHeaderBytes) {
            const std::uint64_t headerBytes = bitField(load64(stream, 24), 0, 32);
            if (headerBytes < kV2FixedHeaderBytes) {
                break; // a zero-length block would never end the walk
            }
            blockBytes = headerBytes + bitField(load64(stream, 8), 20, 20) +
                         bitField(load64(stream, 16), 40, 20);
        } else if (magic == kFseV1Magic && stream.size() >= kV1HeaderBytes) {
            blockBytes = kV1HeaderBytes + std::uint64_t{load32(stream, 20)} + load32(stream, 24);
        } else {
            break;
        }
        // A block that reaches past the input ends the walk before its size is counted, and this
        // also keeps remove_prefix within bounds.
        if (blockBytes > stream.size()) {
            break;
        }
        total += rawBytes;
        stream.remove_prefix(blockBytes);
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(total, limit));
}

// Decodes the stream into `output`, which may not grow beyond `limit`.
std::optional<Failure> decodeStream(std::string_view stream, std::string &output,
                                    std::size_t limit) {
    // The subtraction cannot wrap, because each block is tested with this before it adds output,
    // so output.size() never exceeds the limit.
    const auto roomFor = [&](std::uint64_t bytes) { return bytes <= limit - output.size(); };
    while (true) {
        if (stream.size() < 4) {
            return Failure::truncated;
        }
        const auto magic = load32(stream, 0);
        switch (magic) {
        // The only successful way out; input that simply stops is truncated, and bytes after the
        // marker are not looked at.
        case kEndMagic:
            return std::nullopt;
        case kRawMagic: {
            if (stream.size() < 8) {
                return Failure::truncated;
            }
            const auto rawBytes = load32(stream, 4);
            // The header size is subtracted from what is left, which the test above makes
            // possible, instead of being added to a size the stream supplied.
            if (stream.size() - 8 < rawBytes) {
                return Failure::truncated;
            }
            if (!roomFor(rawBytes)) {
                return Failure::outputTooSmall;
            }
            output.append(stream.substr(8, rawBytes));
            stream.remove_prefix(8 + std::size_t{rawBytes});
            break;
        }
        case kLzvnMagic: {
            if (stream.size() < 12) {
                return Failure::truncated;
            }
            const auto rawBytes = load32(stream, 4);
            const auto payloadBytes = load32(stream, 8);
            // Refuses a size the payload could never expand to before any memory is reserved for
            // it. The product is taken in 64 bits so that it cannot wrap.
            if (std::uint64_t{rawBytes} > std::uint64_t{payloadBytes} * kLzvnMaxExpansion) {
                return Failure::corrupt;
            }
            if (stream.size() - 12 < payloadBytes) {
                return Failure::truncated;
            }
            if (!roomFor(rawBytes)) {
                return Failure::outputTooSmall;
            }
            // This is a position in the whole output, not the block's own length, and it is passed
            // on as the ceiling for the payload's decoding.
            const auto blockEnd = output.size() + rawBytes;
            output.reserve(blockEnd);
            const auto status =
                detail::decodeLzvnPayload(stream.substr(12, payloadBytes), output, blockEnd);
            switch (status) {
            case detail::LzvnStatus::ok:
                break;
            case detail::LzvnStatus::truncated:
                return Failure::truncated;
            case detail::LzvnStatus::corrupt:
            case detail::LzvnStatus::overLimit: // more than the block said it holds
                return Failure::corrupt;
            }
            // Exceeding the announced size was caught by the ceiling; this catches a payload that
            // ended early.
            if (output.size() != blockEnd) {
                return Failure::corrupt;
            }
            stream.remove_prefix(12 + std::size_t{payloadBytes});
            break;
        }
        case kFseV1Magic:
        case kFseV2Magic: {
            std::size_t headerBytes = kV1HeaderBytes;
            if (magic == kFseV2Magic) {
                // The size field lies inside the fixed part, so that part must be present before
                // the field can be read.
                if (stream.size() < kV2FixedHeaderBytes) {
                    return Failure::truncated;
                }
                headerBytes = bitField(load64(stream, 24), 0, 32);
                // readV2Header loads the fixed fields and starts the tables behind them without
                // checking, so a smaller header must not reach it.
                if (headerBytes < kV2FixedHeaderBytes) {
                    return Failure::corrupt;
                }
            }
            if (stream.size() < headerBytes) {
                return Failure::truncated;
            }
            // Cut to the exact size, because readV2Header takes the end of this view as the end of
            // its tables.
            const auto header = stream.substr(0, headerBytes);
            const auto parsed = magic == kFseV2Magic ? readV2Header(header) : readV1Header(header);
            if (!parsed || !headerIsSound(*parsed)) {
                return Failure::corrupt;
            }
            const auto payloadBytes =
                std::uint64_t{parsed->literalPayloadBytes} + parsed->lmdPayloadBytes;
            if (stream.size() - headerBytes < payloadBytes) {
                return Failure::truncated;
            }
            // Tested before decodeFseBlock, which enlarges the output straight away without
            // knowing the limit.
            if (!roomFor(parsed->rawBytes)) {
                return Failure::outputTooSmall;
            }
            if (const auto failure =
                    decodeFseBlock(*parsed, stream.substr(headerBytes, payloadBytes), output)) {
                return failure;
            }
            stream.remove_prefix(headerBytes + payloadBytes);
            break;
        }
        default:
            return Failure::corrupt;
        }
    }
}

} // namespace

std::string_view rawValue(LzfseError error) {
    switch (error) {
    case LzfseError::truncated:
        return "truncated";
    case LzfseError::corrupt:
        return "corrupt";
    case LzfseError::outputTooSmall:
        return "outputTooSmall";
    }
    return "unknown";
}

Expected<std::string, LzfseError> Lzfse::decode(std::string_view stream,
                                                std::size_t maxOutputBytes) {
    // Whatever the headers announce, a 100-byte stream reserves at most 6,400 bytes here.
    std::string output;
    // Input of a few bytes can announce far more output than it holds; reserve only what a
    // plausible expansion of it needs and let anything beyond grow as it is really produced.
    output.reserve(std::min(announcedSize(stream, maxOutputBytes),
                            stream.size() * kPlausibleExpansion));
    if (const auto failure = decodeStream(stream, output, maxOutputBytes)) {
        // Blocks decoded before the failure are dropped with `output`; the caller gets only the
        // reason.
        return makeUnexpected(toError(*failure));
    }
    return output;
}

Expected<std::size_t, LzfseError> Lzfse::decodeInto(std::string_view stream,
                                                    std::span<char> output) {
    // The span's size serves as the limit, so the copy below fits. Decoding goes to a separate
    // string first, which needs memory for the whole result but leaves the span untouched on
    // failure.
    auto decoded = decode(stream, output.size());
    if (!decoded) {
        return makeUnexpected(decoded.error());
    }
    std::copy(decoded->begin(), decoded->end(), output.begin());
    return decoded->size();
}

Expected<std::string, LzfseError> Lzfse::decodeLzvn(std::string_view payload,
                                                    std::size_t maxOutputBytes) {
    std::string output;
    switch (detail::decodeLzvnPayload(payload, output, maxOutputBytes)) {
    case detail::LzvnStatus::ok:
        return output;
    case detail::LzvnStatus::truncated:
        return makeUnexpected(LzfseError::truncated);
    case detail::LzvnStatus::corrupt:
        return makeUnexpected(LzfseError::corrupt);
    // A bare payload announces no size, so passing the limit means the caller's room ran out.
    // Inside a block the same status counts as corrupt, since the block's own size was exceeded.
    case detail::LzvnStatus::overLimit:
        return makeUnexpected(LzfseError::outputTooSmall);
    }
    return makeUnexpected(LzfseError::corrupt);
}

} // namespace tavlo
