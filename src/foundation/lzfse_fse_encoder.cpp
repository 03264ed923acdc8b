/*
 * Turns the front of the input into one version 2 LZFSE block and reports how many bytes that
 * block covers. A greedy pass over a hash table splits the input into literal bytes and sequences,
 * whose symbol counts are scaled into frequency tables that drive the state coders. Those coders
 * run over the data from back to front into two bit streams, one for literals and one for the
 * sequence fields. The header goes out ahead of both streams but is built last, because it holds
 * their sizes, their unused bit counts and the final coder states.
 */
#include "foundation/lzfse_fse_encoder.h"

#include "foundation/lzfse_format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace tavlo::detail {
namespace {

using namespace lzfse_format;

// Equals the width of load32, so a hit confirmed by comparing two loaded words is already a match
// of this length.
constexpr std::size_t kMinMatch = 4;
constexpr int kMaxHashBits = 16;
constexpr int kMinHashBits = 8;
// Budgets below the format's per-block limits leave room for the pieces one sequence may add:
// a literal run split every 315 bytes and a match split every 2359 bytes (capped below).
constexpr std::size_t kLiteralBudget = kMaxLiteralsPerBlock - 400;
// One step of the match loop adds at most 190 sequences (126 for a run of under 39600 literals, 64
// for the match) and the closing literal run at most 126. Starting from 9599, that ends at 9915,
// still under the format's 10000.
constexpr std::size_t kSequenceBudget = kMaxMatchesPerBlock - 400;
// Caps one match at 64 * 2359 = 150976 bytes. The search resumes right behind a capped match, so a
// longer repeat continues as a further match.
constexpr std::size_t kMaxMatchPieces = 64;

// Copy `literals` bytes from the literal stream, then `match` bytes from `distance` back; a match
// of 0 means literals only. The fields must stay within 315, 2359 and 262139, because symbolOf
// puts larger values into the last symbol without a check.
struct Sequence {
    std::uint32_t literals = 0;
    std::uint32_t match = 0;
    std::uint32_t distance = 0; // 0: the previous distance again
};

// Assembles the word byte by byte, so the result doesn't depend on host byte order or alignment.
// The caller must ensure that at + 4 <= data.size().
std::uint32_t load32(std::string_view data, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 3])) << 24;
}

// Bits written forwards, least significant first; the decoder reads them backwards.
class BitWriter {
public:
    // `value` must have no bits set at or above `count`, or they would be ORed into the bits that
    // follow. At most 7 bits are left over between calls, so the 64-bit accumulator has ample
    // room; the widest put here is 23 bits, for a distance.
    void put(std::uint32_t value, int count) {
        accumulator_ |= static_cast<std::uint64_t>(value) << bits_;
        bits_ += count;
        while (bits_ >= 8) {
            bytes_.push_back(static_cast<char>(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            bits_ -= 8;
        }
    }
    // Flushes the last partial byte; answers minus the number of its unused high bits.
    [[nodiscard]] int finish() {
        if (bits_ > 0) {
            bytes_.push_back(static_cast<char>(accumulator_ & 0xFF));
            // With 3 bits pending the last byte has 5 unused bits, so the answer is -5. The range
            // is -7 to 0, which is why the header stores it plus 7 in three bits.
            const auto unused = bits_ - 8;
            bits_ = 0;
            accumulator_ = 0;
            return unused;
        }
        if (bytes_.empty()) {
            bytes_.push_back('\0'); // a stream is never empty
        }
        return 0;
    }
    [[nodiscard]] const std::string &bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::uint64_t accumulator_ = 0;
    int bits_ = 0;
};

// Scales symbol counts to frequencies summing to `states`, every used symbol keeping at least 1.
template <std::size_t N>
std::array<std::uint16_t, N> normalize(const std::array<std::uint32_t, N> &counts,
                                       std::uint32_t states) {
    std::array<std::uint16_t, N> freq{};
    std::uint64_t total = 0;
    for (const auto c : counts) {
        total += c;
    }
    // Without any counts there is nothing to scale, and the division below would be by zero. The
    // table stays all zero, which is fine as long as no symbol is coded with it.
    if (total == 0) {
        return freq;
    }
    std::int64_t sum = 0;
    for (std::size_t s = 0; s < N; ++s) {
        if (counts[s] > 0) {
            // Counts {1, 1, 1} over 64 states give 21 each, a sum of 63, and the loop below raises
            // the first to 22. The floor of 1 matters because a used symbol without a state could
            // not be coded.
            freq[s] = static_cast<std::uint16_t>(
                std::max<std::uint64_t>(1, std::uint64_t{counts[s]} * states / total));
            sum += freq[s];
        }
    }
    // Rounding leaves the sum a little off; the largest frequencies absorb the difference.
    while (sum != states) {
        const auto largest = static_cast<std::size_t>(
            std::max_element(freq.begin(), freq.end()) - freq.begin());
        if (sum < states) {
            const auto add = static_cast<std::uint16_t>(states - sum);
            freq[largest] = static_cast<std::uint16_t>(freq[largest] + add);
            sum += add;
        } else {
            // The sum is too high when many rare symbols were lifted to 1. Taking at most freq - 1
            // keeps the largest symbol usable, and the loop then moves on to the next largest. It
            // ends because each alphabet has fewer symbols than states.
            const auto take = static_cast<std::uint16_t>(
                std::min<std::int64_t>(sum - states, freq[largest] - 1));
            freq[largest] = static_cast<std::uint16_t>(freq[largest] - take);
            sum -= take;
        }
    }
    return freq;
}

// The encoder side of the decoder's state tables: for the state the decoder will be in after a
// symbol, the state it must be in before it and the bits that lead from one to the other.
class FseEncoder {
public:
    // Gives each symbol a contiguous range of `freq` states beginning at `start`, in symbol order.
    // The frequencies must sum to `states`, as normalize arranges.
    template <std::size_t N>
    FseEncoder(const std::array<std::uint16_t, N> &freq, std::uint32_t states)
        : states_(states), symbols_(N) {
        std::uint32_t start = 0;
        for (std::size_t s = 0; s < N; ++s) {
            auto &symbol = symbols_[s];
            symbol.freq = freq[s];
            symbol.start = start;
            start += freq[s];
            if (freq[s] > 0) {
                // This is the larger of the two bit counts a symbol can cost: floor(log2(states))
                // - floor(log2(freq)). For 64 states and a frequency of 5 it is 6 - 2 = 4.
                symbol.k = std::countl_zero(std::uint32_t{freq[s]}) - std::countl_zero(states);
            }
        }
    }

    struct Step {
        std::uint32_t bits;
        int count;
    };

    // `state` holds the state after `symbol` and becomes the state before it.
    [[nodiscard]] Step encode(std::uint32_t &state, std::size_t symbol) const {
        // The symbol must have a nonzero frequency; with 0 the narrow branch would shift by a
        // negative amount.
        const auto &e = symbols_[symbol];
        const auto f = e.freq;
        const auto k = e.k;
        // With 64 states and frequency 5, k is 4 and the threshold 16. States 16 to 63 cost 4 bits
        // and map to j = 0 to 2, while states 0 to 15 cost 3 bits and map to j = 3 and 4. A
        // power-of-two frequency gives threshold 0, so the narrow branch is not reached, not even
        // when one symbol owns all states and k is 0.
        const auto threshold = (f << k) - states_;
        if (state >= threshold) {
            const auto j = ((state + states_) >> k) - f;
            const auto bits = state + states_ - ((f + j) << k);
            state = e.start + j;
            return {bits, k};
        }
        // `wide` is the number of the symbol's states that take k bits, so the k - 1 bit states
        // are numbered after them. In the example above it is 128 / 16 - 5 = 3, and state 9 gives
        // j = 3 + 1 with remaining bits 1.
        const auto wide = ((2 * states_) >> k) - f;
        const auto j = wide + (state >> (k - 1));
        const auto bits = state & ((std::uint32_t{1} << (k - 1)) - 1);
        state = e.start + j;
        return {bits, k - 1};
    }

private:
    struct Symbol {
        std::uint32_t freq = 0;
        std::uint32_t start = 0;
        int k = 0;
    };
    std::uint32_t states_;
    std::vector<Symbol> symbols_;
};

// Finds the last symbol whose base is not above `value`; a literal length of 17 gives symbol 16,
// whose base is 16. It relies on the base table ascending from 0, so the subtraction can't go
// below the first entry.
template <std::size_t N> std::size_t symbolOf(std::uint32_t value,
                                             const std::array<std::uint32_t, N> &base) {
    return static_cast<std::size_t>(std::upper_bound(base.begin(), base.end(), value) -
                                    base.begin()) -
           1;
}

// A frequency as the header's prefix code: value and bit count, least significant bit first.
std::pair<std::uint32_t, int> frequencyCode(std::uint32_t value) {
    static constexpr std::array<std::uint8_t, 8> kCode = {0, 2, 1, 5, 3, 11, 19, 27};
    static constexpr std::array<std::uint8_t, 8> kBits = {2, 2, 3, 3, 5, 5, 5, 5};
    if (value < 8) {
        return {kCode[value], kBits[value]};
    }
    // The low four bits are the prefix and the rest the offset: 10 becomes 7 | 2 << 4 = 39 in 8
    // bits. The 14-bit form below has ten offset bits and reaches 1047, enough for a literal
    // symbol that owns all 1024 states.
    if (value < 24) {
        return {7 | (value - 8) << 4, 8};
    }
    return {15 | (value - 24) << 4, 14};
}

// Writes the low `bytes` bytes of the value, least significant first.
void appendWord(std::string &output, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        output.push_back(static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i))));
    }
}

} // namespace

// Appends one complete block to `output` and returns the number of input bytes it stands for.
// Nonempty input yields at least 1, which a caller looping over the remaining data needs in order
// to finish.
std::size_t encodeFseBlock(std::string_view data, std::string &output) {
    std::vector<std::uint8_t> literals;
    std::vector<Sequence> sequences;
    std::uint32_t previousDistance = 0;

    // Records a literal run followed by a match, splitting both to fit the format's lengths. 700
    // literals and a match of 10 become (315, 0), (315, 0) and (70, 10). A match of 0 flushes
    // literals alone, and adds nothing if the run is empty too.
    const auto addSequence = [&](std::string_view runLiterals, std::size_t match,
                                 std::uint32_t distance) {
        for (const auto c : runLiterals) {
            literals.push_back(static_cast<std::uint8_t>(c));
        }
        auto pending = runLiterals.size();
        // Literal runs beyond the longest length go out as sequences without a match.
        while (pending > kMaxLiteralLength || (match == 0 && pending > 0)) {
            const auto count = std::min<std::size_t>(pending, kMaxLiteralLength);
            // A literal-only sequence still names a distance; repeat one that is valid.
            sequences.push_back({static_cast<std::uint32_t>(count), 0,
                                 previousDistance == 0 ? 1u : 0u});
            // Tracks the distance a decoder would now hold, so that a following match at distance
            // 1 is written as a repeat.
            if (previousDistance == 0) {
                previousDistance = 1;
            }
            pending -= count;
        }
        if (match == 0) {
            return;
        }
        auto first = static_cast<std::uint32_t>(std::min<std::size_t>(match, kMaxMatchLength));
        sequences.push_back({static_cast<std::uint32_t>(pending), first,
                             distance == previousDistance ? 0u : distance});
        previousDistance = distance;
        // The remaining pieces carry no literals and repeat the distance: a match of 5000 is split
        // into 2359, 2359 and 282.
        for (match -= first; match > 0; match -= first) {
            first = static_cast<std::uint32_t>(std::min<std::size_t>(match, kMaxMatchLength));
            sequences.push_back({0, first, 0});
        }
    };

    int hashBits = kMinHashBits;
    // Picks the smallest table with at least one slot per input byte, within 256 to 65536 slots;
    // 1000 bytes give 10 bits.
    while (hashBits < kMaxHashBits && (std::size_t{1} << hashBits) < data.size()) {
        ++hashBits;
    }
    std::vector<std::int64_t> lastSeen(std::size_t{1} << hashBits, -1);
    const auto hashOf = [hashBits](std::uint32_t value) {
        // The product wraps at 32 bits, and its top bits are kept because they depend on all the
        // input bits.
        return static_cast<std::size_t>((value * 2654435761u) >> (32 - hashBits));
    };
    std::size_t literalStart = 0;
    std::size_t pos = 0;
    // The unflushed run since literalStart counts towards the literal budget, since it will join
    // this block whichever way the loop ends.
    while (pos + kMinMatch <= data.size() && sequences.size() < kSequenceBudget &&
           literals.size() + (pos - literalStart) < kLiteralBudget) {
        const auto value = load32(data, pos);
        auto &slot = lastSeen[hashOf(value)];
        // The old position must be read before the slot is overwritten, or the position would find
        // itself as its own match.
        const auto candidate = slot;
        slot = static_cast<std::int64_t>(pos);
        // Different words can share a slot, so the bytes themselves are compared. An entry too far
        // back could not be expressed as a distance symbol.
        if (candidate < 0 || pos - static_cast<std::size_t>(candidate) > kMaxDistance ||
            load32(data, static_cast<std::size_t>(candidate)) != value) {
            ++pos;
            continue;
        }
        const auto from = static_cast<std::size_t>(candidate);
        const auto longest = std::min(data.size() - pos, kMaxMatchPieces * kMaxMatchLength);
        std::size_t length = kMinMatch;
        // The source may run into the bytes being matched: in "aaaaaa" the match at position 1 has
        // distance 1 and length 5.
        while (length < longest && data[from + length] == data[pos + length]) {
            ++length;
        }
        addSequence(data.substr(literalStart, pos - literalStart), length,
                    static_cast<std::uint32_t>(pos - from));
        // Positions inside the match are entered as well, so later data can match from the middle
        // of it. The size check keeps load32 in range.
        for (auto inner = pos + 1; inner < pos + length && inner + kMinMatch <= data.size();
             ++inner) {
            lastSeen[hashOf(load32(data, inner))] = static_cast<std::int64_t>(inner);
        }
        pos += length;
        literalStart = pos;
    }
    // Too little is left here to load another word. If a budget stopped the loop earlier, `pos`
    // stays put and the rest is left for the next block.
    if (pos + kMinMatch > data.size()) {
        pos = data.size(); // the last few bytes go out as literals
    }
    addSequence(data.substr(literalStart, pos - literalStart), 0, 0);
    const auto covered = pos;

    // Four literal states interleave, so the literal count is padded to a multiple of four.
    const auto realLiterals = literals.size();
    // Repeating the last literal adds no new symbol to the frequency table. The padding must come
    // before the counting and is included in the header's literal count.
    while (literals.size() % 4 != 0) {
        literals.push_back(literals.empty() ? 0 : literals.back());
    }
    (void)realLiterals;

    std::array<std::uint32_t, kLiteralSymbols> literalCounts{};
    for (const auto c : literals) {
        ++literalCounts[c];
    }
    std::array<std::uint32_t, kLSymbols> lCounts{};
    std::array<std::uint32_t, kMSymbols> mCounts{};
    std::array<std::uint32_t, kDSymbols> dCounts{};
    // Counts the same symbols that putValue codes later, so each one it meets has a nonzero
    // frequency.
    for (const auto &s : sequences) {
        ++lCounts[symbolOf(s.literals, kLBase)];
        ++mCounts[symbolOf(s.match, kMBase)];
        ++dCounts[symbolOf(s.distance, kDBase)];
    }
    const auto literalFreq = normalize(literalCounts, kLiteralStates);
    const auto lFreq = normalize(lCounts, kLStates);
    const auto mFreq = normalize(mCounts, kMStates);
    const auto dFreq = normalize(dCounts, kDStates);

    // Both streams are written last symbol first, so the decoder meets them in order.
    BitWriter literalBits;
    const FseEncoder literalCoder(literalFreq, kLiteralStates);
    std::array<std::uint32_t, 4> literalStates{};
    // Literal i belongs to state i % 4. The coders start at state 0, and the states they end in
    // are stored in the header as the decoder's starting states.
    for (auto i = literals.size(); i-- > 0;) {
        const auto step = literalCoder.encode(literalStates[i % 4], literals[i]);
        literalBits.put(step.bits, step.count);
    }
    const auto literalExtraBits = literalBits.finish();

    BitWriter lmdBits;
    const FseEncoder lCoder(lFreq, kLStates);
    const FseEncoder mCoder(mFreq, kMStates);
    const FseEncoder dCoder(dFreq, kDStates);
    std::uint32_t lState = 0;
    std::uint32_t mState = 0;
    std::uint32_t dState = 0;
    const auto putValue = [&lmdBits](const FseEncoder &coder, std::uint32_t &state,
                                     std::uint32_t value, const auto &base,
                                     const auto &extraBits) {
        const auto symbol = symbolOf(value, base);
        const auto extra = extraBits[symbol];
        const auto step = coder.encode(state, symbol);
        // The extra bits sit below the state bits, so a backward reader meets the state bits
        // first. A literal length of 17 has symbol 16 and sends 17 - 16 = 1 in two extra bits.
        lmdBits.put(step.bits << extra | (value - base[symbol]), step.count + extra);
    };
    for (auto i = sequences.size(); i-- > 0;) {
        const auto &s = sequences[i];
        // Distance, match, literals is the reverse of the reading order: a decoder going backwards
        // gets the literal length first and the distance last.
        putValue(dCoder, dState, s.distance, kDBase, kDExtraBits);
        putValue(mCoder, mState, s.match, kMBase, kMExtraBits);
        putValue(lCoder, lState, s.literals, kLBase, kLExtraBits);
    }
    const auto lmdExtraBits = lmdBits.finish();

    BitWriter tables;
    // Unused symbols are written too, at two bits each, because a frequency's position in the
    // table is what identifies its symbol.
    const auto putTable = [&tables](const auto &freq) {
        for (const auto f : freq) {
            const auto [code, count] = frequencyCode(f);
            tables.put(code, count);
        }
    };
    putTable(lFreq);
    putTable(mFreq);
    putTable(dFreq);
    putTable(literalFreq);
    (void)tables.finish();

    const auto headerBytes = kV2FixedHeaderBytes + tables.bytes().size();
    // Packs the padded literal count, literal stream bytes and sequence count into 20 bits each,
    // then the bias-7 bit count. The block budgets keep these values within their fields.
    const std::uint64_t word0 = std::uint64_t{literals.size()} |
                                std::uint64_t{literalBits.bytes().size()} << 20 |
                                std::uint64_t{sequences.size()} << 40 |
                                std::uint64_t(literalExtraBits + 7) << 60;
    const std::uint64_t word1 =
        std::uint64_t{literalStates[0]} | std::uint64_t{literalStates[1]} << 10 |
        std::uint64_t{literalStates[2]} << 20 | std::uint64_t{literalStates[3]} << 30 |
        std::uint64_t{lmdBits.bytes().size()} << 40 | std::uint64_t(lmdExtraBits + 7) << 60;
    // The header size includes the fixed 32 bytes as well as the tables. Each state gets ten bits,
    // though the sequence states are below 64 or 256.
    const std::uint64_t word2 = std::uint64_t{headerBytes} | std::uint64_t{lState} << 32 |
                                std::uint64_t{mState} << 42 | std::uint64_t{dState} << 52;
    appendWord(output, kFseV2Magic, 4);
    // At most 2674 bytes per sequence and under 10000 sequences keep this within 32 bits.
    appendWord(output, covered, 4);
    appendWord(output, word0, 8);
    appendWord(output, word1, 8);
    appendWord(output, word2, 8);
    output += tables.bytes();
    output += literalBits.bytes();
    output += lmdBits.bytes();
    return covered;
}

} // namespace tavlo::detail
