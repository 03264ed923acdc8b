/*
 * Tests the LZFSE codec from three sides: decoding stored reference data, round trips through its
 * own encoder, and refusal of malformed streams. Streams are sequences of blocks that start with a
 * four-byte magic and end with the marker "bvx$"; bare LZVN payloads go through functions of their
 * own. The malformed rows start from a valid reference stream, a hand-built version 1 block or a
 * small LZVN block and usually change one field, so each expected error has a known cause. Sample
 * data comes from generators with fixed seeds, which keeps failures repeatable.
 */
#include "foundation/lzfse.h"

#include "foundation/file_io.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tavlo {
namespace {

const std::filesystem::path kDataDir = TAVLO_TEST_DATA_DIR "/lzfse";

// A missing file is recorded as a failure and yields an empty string, since ASSERT macros cannot
// be used in a function that returns a value.
std::string readData(const std::string &name) {
    auto contents = readFile(kDataDir / name);
    EXPECT_TRUE(contents.has_value()) << name;
    return contents.value_or("");
}

// Writes the value lowest byte first, whatever the byte order of the machine: 40001 is 0x9C41 and
// becomes 41 9C 00 00. The four bytes must already exist in the string, as nothing here makes it
// grow.
void putWord(std::string &out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Lowest byte first as well: 1024 becomes 00 04.
void putHalf(std::string &out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

// A version 1 FSE block whose every table has a single symbol owning all states, so no bit is
// read: four literals "AAAA" and one match (4 literals, length 10, distance 1) make 14 "A"s.
struct V1Block {
    // 772 header bytes and 2 payload bytes. Fields that the constructor does not set stay zero,
    // among them the start states and the frequencies of unused symbols.
    std::string bytes = std::string(772 + 2, '\0');

    // The sizes have to agree with each other: 14 raw bytes are 4 literals plus a match of 10, and
    // 2 payload bytes are 1 for literals plus 1 for L/M/D. Changing one of them alone gives
    // several of the malformed rows further down.
    V1Block() {
        bytes.replace(0, 4, "bvx1");
        putWord(bytes, 4, 14);  // raw bytes
        putWord(bytes, 8, 2);   // payload bytes
        putWord(bytes, 12, 4);  // literals
        putWord(bytes, 16, 1);  // matches
        putWord(bytes, 20, 1);  // literal payload bytes
        putWord(bytes, 24, 1);  // L/M/D payload bytes
        // The frequency tables hold two bytes per symbol and follow each other from offset 50: 40
        // bytes for L, 40 for M, 128 for D, then the literals. Symbol 10 of M is therefore at 50 +
        // 40 + 20 = 110. One symbol gets the full state count of its table, 64, 64, 256 or 1024.
        putHalf(bytes, 50 + 2 * 4, 64);                 // L symbol 4
        putHalf(bytes, 50 + 40 + 2 * 10, 64);           // M symbol 10
        putHalf(bytes, 50 + 80 + 2 * 1, 256);           // D symbol 1
        putHalf(bytes, 50 + 80 + 128 + 2 * 'A', 1024);  // literal "A"
    }
    // The end marker is needed; a stream without it is reported as truncated.
    [[nodiscard]] std::string stream() const { return bytes + "bvx$"; }
};

// The standard fixes the output of mt19937 for a given seed, so the same size and seed give the
// same bytes on every platform.
std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (auto &c : out) {
        c = static_cast<char>(generator() & 0xFF);
    }
    return out;
}

// Words drawn from a small vocabulary: text that compresses, with matches at many distances.
std::string wordySample(std::size_t size) {
    static const std::vector<std::string> words = {"face", "smiling", "heart", "cat", "hand",
                                                   "\"tags\":", "[", "], ", "grinning", "ü"};
    // The raw generator output is reduced with % because the standard distributions may differ
    // between library implementations.
    std::mt19937 generator(7);
    std::string out;
    while (out.size() < size) {
        out += words[generator() % words.size()];
        out += ' ';
    }
    // The loop overshoots by up to one word, so the text is cut to the exact size, possibly in the
    // middle of a word.
    out.resize(size);
    return out;
}

// Unique chunks repeated far apart, reaching the medium and long distance forms (and, past 64 KiB,
// distances only FSE blocks can express).
std::string farRepeats() {
    const auto chunk = randomBytes(300, 11);
    std::string out;
    // Each gap also serves as the seed of its filler, which keeps the fillers different. A chunk
    // lies its gap plus 300 bytes after the previous one, giving distances of 400, 3300, 20300,
    // 60300 and 200300; just the last is beyond 64 KiB.
    for (const auto gap : {100u, 3000u, 20000u, 60000u, 200000u}) {
        out += chunk;
        out += randomBytes(gap, gap);
    }
    // Without this closing chunk the longest gap would have no repeat after it.
    out += chunk;
    return out;
}

TEST(Lzfse, DecodesFseStreamOfReferenceEncoder) {
    const auto decoded = Lzfse::decode(readData("enc.bin"));
    ASSERT_TRUE(decoded.has_value()) << rawValue(decoded.error());
    EXPECT_EQ(*decoded, readData("dec.bin"));
}

TEST(Lzfse, DecodesBareLzvnPayload) {
    const auto decoded = Lzfse::decodeLzvn(readData("lzvn_enc.bin"));
    ASSERT_TRUE(decoded.has_value()) << rawValue(decoded.error());
    EXPECT_EQ(*decoded, readData("lzvn_dec.bin"));
}

// Follows the single command of the block: copy 4 literals "A", then repeat the byte at distance 1
// ten times.
TEST(Lzfse, DecodesVersionOneBlock) {
    const auto decoded = Lzfse::decode(V1Block{}.stream());
    ASSERT_TRUE(decoded.has_value()) << rawValue(decoded.error());
    EXPECT_EQ(*decoded, std::string(14, 'A'));
}

// Rows make their data when they run, so each test process builds only its own.
struct RoundTrip {
    std::string name;
    std::function<std::string()> data;
};

class LzfseRoundTrip : public testing::TestWithParam<RoundTrip> {};

// The decoder is not told which coder was used and has to find out from the stream. The size bound
// at the end allows 8 bytes per stored block and 4 for the end marker: for 200000 random bytes
// that is 200000 + 8 * (6 + 1) + 4 = 200060, and for empty input 12.
TEST_P(LzfseRoundTrip, StreamDecodesToItsInputWithEveryCoder) {
    const auto data = GetParam().data();
    for (const auto coder : {Lzfse::Coder::smallest, Lzfse::Coder::fse, Lzfse::Coder::lzvn}) {
        const auto encoded = Lzfse::encode(data, coder);
        const auto decoded = Lzfse::decode(encoded);
        ASSERT_TRUE(decoded.has_value())
            << static_cast<int>(coder) << ": " << rawValue(decoded.error());
        // Compared inside EXPECT_TRUE so that a mismatch does not print both buffers, which can
        // exceed a megabyte.
        EXPECT_TRUE(*decoded == data) << static_cast<int>(coder);
    }
    // Stored blocks bound the worst case; a block covers at least 30000 bytes when more remain.
    EXPECT_LE(Lzfse::encode(data).size(), data.size() + 8 * (data.size() / 30000 + 1) + 4);
}

// Here the payload travels without block header and end marker.
TEST_P(LzfseRoundTrip, LzvnPayloadDecodesToItsInput) {
    const auto data = GetParam().data();
    const auto decoded = Lzfse::decodeLzvn(Lzfse::encodeLzvn(data));
    ASSERT_TRUE(decoded.has_value()) << rawValue(decoded.error());
    EXPECT_TRUE(*decoded == data);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LzfseRoundTrip,
    testing::Values(
        RoundTrip{"empty", [] { return std::string(); }},
        RoundTrip{"oneByte", [] { return std::string("x"); }},
        RoundTrip{"belowMatchLength", [] { return std::string("abcabc"); }},
        RoundTrip{"repetitive", [] { return std::string(100000, 'a') + "b"; }},
        RoundTrip{"longZeroRunOverTwoBlocks", [] { return std::string((1 << 20) + 5000, '\0'); }},
        RoundTrip{"random", [] { return randomBytes(200000, 1); }},
        RoundTrip{"words", [] { return wordySample(100000); }},
        RoundTrip{"wordsOverSeveralBlocks", [] { return wordySample(300000); }},
        RoundTrip{"farRepeats", farRepeats}),
    [](const auto &row) { return row.param.name; });

TEST(Lzfse, CompressesRepetitiveText) {
    const auto text = wordySample(100000);
    EXPECT_LT(Lzfse::encode(text).size(), text.size() / 2);
}

// Guards against output that depends on leftover state or uninitialised memory.
TEST(Lzfse, EncodesSameInputToSameBytes) {
    const auto text = wordySample(50000);
    EXPECT_EQ(Lzfse::encode(text), Lzfse::encode(text));
}

TEST(Lzfse, ShippedLanguageFilesDecodeToJsonObjects) {
    const std::filesystem::path resources = TAVLO_RESOURCE_SOURCE_DIR;
    std::error_code error;
    std::size_t files = 0;
    // If the folder cannot be opened, the error_code overload gives an end iterator and the loop
    // body never runs; the file count after the loop then fails the test.
    for (const auto &entry : std::filesystem::directory_iterator(resources, error)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with("search-language-") || entry.path().extension() != ".lzfse") {
            continue;
        }
        ++files;
        const auto bytes = readFile(entry.path());
        ASSERT_TRUE(bytes.has_value()) << name;
        const auto decoded = Lzfse::decode(*bytes);
        ASSERT_TRUE(decoded.has_value()) << name << ": " << rawValue(decoded.error());
        // Has to come before front(), which is undefined on an empty string.
        ASSERT_FALSE(decoded->empty()) << name;
        EXPECT_EQ(decoded->front(), '{') << name;
        if (name == "search-language-de.lzfse") {
            // A failed decode turns into an empty string here, and that cannot equal the text,
            // which was just found not to be empty.
            EXPECT_EQ(Lzfse::decode(Lzfse::encode(*decoded)).value_or(""), *decoded);
        }
    }
    // Has to be changed together with the set of shipped language files.
    EXPECT_EQ(files, 26u);
}

// The stream decodes to 102400 bytes. A limit of 1000 and a buffer one byte short must both report
// the lack of room and not damage, while a buffer of exactly the right size succeeds.
TEST(Lzfse, ReportsTooSmallOutputApartFromCorruptInput) {
    const auto stream = readData("enc.bin");
    EXPECT_EQ(Lzfse::decode(stream, 1000).error(), LzfseError::outputTooSmall);

    std::vector<char> small(102399);
    EXPECT_EQ(Lzfse::decodeInto(stream, small).error(), LzfseError::outputTooSmall);
    std::vector<char> exact(102400);
    const auto written = Lzfse::decodeInto(stream, exact);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, 102400u);
    EXPECT_EQ(std::string(exact.begin(), exact.end()), readData("dec.bin"));

    EXPECT_EQ(Lzfse::decodeLzvn(readData("lzvn_enc.bin"), 8).error(), LzfseError::outputTooSmall);
}

// The expected error tells two situations apart: truncated when the input ends before the bytes it
// promises, corrupt when the bytes that are there contradict each other or the format.
struct BadStream {
    std::string name;
    std::string stream;
    LzfseError expected;
};

// Takes the stream by value, so the caller's copy stays intact and calls can be nested to change
// several fields.
std::string withWord(std::string stream, std::size_t at, std::uint32_t value) {
    putWord(stream, at, value);
    return stream;
}

std::string withHalf(std::string stream, std::size_t at, std::uint16_t value) {
    putHalf(stream, at, value);
    return stream;
}

std::vector<BadStream> badStreams() {
    const auto reference = readData("enc.bin");
    const auto v1 = V1Block{}.stream();
    // Builds a 12-byte header of magic, raw size and payload size around an LZVN payload. The
    // payload size is always the real one, so just the raw size, passed as decimal text, can be
    // wrong. In the rows "\xE3" and "abc" are separate literals because a, b and c would otherwise
    // be read as further hex digits of the escape.
    const auto lzvnBlock = [](std::string rawBytes, std::string payload) {
        std::string block = "bvxn" + std::string(8, '\0');
        putWord(block, 4, static_cast<std::uint32_t>(std::stoul(rawBytes)));
        putWord(block, 8, static_cast<std::uint32_t>(payload.size()));
        return block + payload + "bvx$";
    };
    // The explicit length is needed because the opcode contains zero bytes, at which a plain
    // literal would end.
    const std::string eos("\x06\0\0\0\0\0\0\0", 8);
    // The numbers sit right at the limits. The version 1 block has 4 literals and one match of at
    // most 2359 bytes, so 2363 raw bytes are the maximum and 2364 is refused. With 1024 literal
    // states the highest valid state is 1023. Frequency 1 added to the full L table makes 65 of 64
    // states. For LZVN, "\xE3" copies three literals: a declared size of 2 is too small and 4 too
    // large, while "\xE9" asks for nine and finds three.
    return {
        {"empty", "", LzfseError::truncated},
        {"noEndMarker", reference.substr(0, reference.size() - 4), LzfseError::truncated},
        {"cutInHeader", reference.substr(0, 20), LzfseError::truncated},
        {"cutInPayload", reference.substr(0, 5000), LzfseError::truncated},
        {"unknownMagic", "bvxZ" + reference.substr(4), LzfseError::corrupt},
        {"headerSizeBelowFixedPart", withWord(reference, 24, 8), LzfseError::corrupt},
        {"emptyBlockWithZeroHeaderSize", "bvx2" + std::string(28, '\0') + "bvx$",
         LzfseError::corrupt},
        {"headerSizeBeyondInput", withWord(reference, 24, 0x7FFFFFFF), LzfseError::truncated},
        {"storedBlockLongerThanInput", "bvx-" + std::string("\xFF\xFF\xFF\x7F", 4) + "abc",
         LzfseError::truncated},
        {"rawSizeBeyondWhatMatchesCanMake", withWord(v1, 4, 4 + 2359 + 1), LzfseError::corrupt},
        {"rawSizeLargerThanDecoded", withWord(v1, 4, 15), LzfseError::corrupt},
        {"rawSizeSmallerThanDecoded", withWord(v1, 4, 13), LzfseError::corrupt},
        {"tooManyLiterals", withWord(v1, 12, 40001), LzfseError::corrupt},
        {"tooManyMatches", withWord(v1, 16, 10001), LzfseError::corrupt},
        {"literalStateOutOfRange", withHalf(v1, 32, 1024), LzfseError::corrupt},
        {"distanceStateOutOfRange", withHalf(v1, 48, 256), LzfseError::corrupt},
        {"frequenciesAboveStateCount", withHalf(v1, 50, 1), LzfseError::corrupt},
        {"literalsUsedBeyondDecoded", withWord(v1, 12, 3), LzfseError::corrupt},
        // No literals at all, then a match reaching before the first byte.
        {"matchBeforeAnyOutput",
         withHalf(withHalf(withWord(withWord(v1, 12, 0), 20, 0), 50 + 2 * 4, 0), 50, 64)
             .erase(772, 1),
         LzfseError::corrupt},
        {"streamBitsNotZeroPadded", withWord(v1, 28, static_cast<std::uint32_t>(-1)) .replace(
                                        772, 1, "\x80"), LzfseError::corrupt},
        {"payloadBeyondInput", withWord(v1, 24, 1000), LzfseError::truncated},
        // The match reaches back 5 bytes when only 3 exist.
        {"lzvnDistanceBeforeStart", lzvnBlock("6", std::string("\xE3" "abc" "\x00\x05", 6) + eos),
         LzfseError::corrupt},
        {"lzvnUndefinedOpcode", lzvnBlock("1", "\x70" + eos), LzfseError::corrupt},
        {"lzvnMatchWithoutDistance", lzvnBlock("4", "\xE1x\xF3" + eos), LzfseError::corrupt},
        {"lzvnProducesMoreThanDeclared", lzvnBlock("2", "\xE3" "abc" + eos), LzfseError::corrupt},
        {"lzvnProducesLessThanDeclared", lzvnBlock("4", "\xE3" "abc" + eos), LzfseError::corrupt},
        {"lzvnLiteralsBeyondPayload", lzvnBlock("9", "\xE9" "abc"), LzfseError::truncated},
        {"lzvnWithoutEndOpcode", lzvnBlock("3", "\xE3" "abc"), LzfseError::truncated},
        {"lzvnRawSizeBeyondExpansion", lzvnBlock("100000", "\xE3" "abc" + eos),
         LzfseError::corrupt},
    };
}

class LzfseBadStream : public testing::TestWithParam<BadStream> {};

TEST_P(LzfseBadStream, IsRefused) {
    const auto decoded = Lzfse::decode(GetParam().stream);
    // Has to stop the test here, because error() may not be read from a successful result.
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), GetParam().expected) << rawValue(decoded.error());
}

// badStreams runs while the rows are registered, before the first test, so the reference file is
// read even if none of these rows is selected.
INSTANTIATE_TEST_SUITE_P(Rows, LzfseBadStream, testing::ValuesIn(badStreams()),
                         [](const auto &row) { return row.param.name; });

TEST(Lzfse, SurvivesEveryTruncationAndByteFlipOfReferenceStream) {
    // The prefix already lacks the end of the stream, so every shorter cut, from 0 to 1995 bytes
    // in steps of 7, has to fail too.
    const auto reference = readData("enc.bin").substr(0, 2000);
    for (std::size_t cut = 0; cut < reference.size(); cut += 7) {
        EXPECT_FALSE(Lzfse::decode(reference.substr(0, cut)).has_value()) << cut;
    }
    // Flipped bytes may still decode to something; they must only never break out of bounds.
    auto full = readData("enc.bin");
    for (std::size_t at = 0; at < 160; ++at) { // the block header and the start of its tables
        // A fresh copy each time keeps the damage to a single byte.
        auto damaged = full;
        // XOR with a nonzero value always changes the byte, for example 0x62 into 0x38. The result
        // of decoding is ignored; what counts is that the call returns, with its output limited to
        // 1 MiB.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        (void)Lzfse::decode(damaged, 1 << 20);
    }
}

} // namespace
} // namespace tavlo
