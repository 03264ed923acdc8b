#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Constants of the LZFSE stream format, shared by the decoder and the encoder.
namespace tavlo::detail::lzfse_format {

constexpr std::uint32_t kEndMagic = 0x24787662;        // "bvx$"
constexpr std::uint32_t kRawMagic = 0x2d787662;        // "bvx-"
constexpr std::uint32_t kFseV1Magic = 0x31787662;      // "bvx1"
constexpr std::uint32_t kFseV2Magic = 0x32787662;      // "bvx2"
constexpr std::uint32_t kLzvnMagic = 0x6e787662;       // "bvxn"

constexpr std::size_t kLiteralSymbols = 256;
constexpr std::size_t kLSymbols = 20;
constexpr std::size_t kMSymbols = 20;
constexpr std::size_t kDSymbols = 64;
constexpr std::uint32_t kLiteralStates = 1024;
constexpr std::uint32_t kLStates = 64;
constexpr std::uint32_t kMStates = 64;
constexpr std::uint32_t kDStates = 256;
constexpr std::uint32_t kMaxLiteralsPerBlock = 40000;
constexpr std::uint32_t kMaxMatchesPerBlock = 10000;
constexpr std::uint32_t kMaxLiteralLength = 315;
constexpr std::uint32_t kMaxMatchLength = 2359;
constexpr std::uint32_t kMaxDistance = 262139;
// Two bytes of opcode can produce at most 271 bytes, so a stored payload can grow at most this much.
constexpr std::size_t kLzvnMaxExpansion = 136;

// The fixed part of a version 1 header is a plain little-endian record padded to 4-byte alignment;
// version 2 packs the counts into three 64-bit words followed by bit-packed frequency tables.
constexpr std::size_t kV1HeaderBytes = 772;
constexpr std::size_t kV2FixedHeaderBytes = 32;

// Extra bits and base values of the length and distance symbols.
constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<std::uint32_t, kLSymbols> kLBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                         10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<std::uint32_t, kMSymbols> kMBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                         10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

// Distances: four symbols per extra-bit count, each covering 2^bits values.
constexpr std::array<std::uint8_t, kDSymbols> makeDExtraBits() {
    std::array<std::uint8_t, kDSymbols> bits{};
    for (std::size_t i = 0; i < kDSymbols; ++i) {
        bits[i] = static_cast<std::uint8_t>(i / 4);
    }
    return bits;
}
constexpr auto kDExtraBits = makeDExtraBits();
constexpr std::array<std::uint32_t, kDSymbols> makeDBase() {
    std::array<std::uint32_t, kDSymbols> base{};
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < kDSymbols; ++i) {
        base[i] = next;
        next += std::uint32_t{1} << kDExtraBits[i];
    }
    return base;
}
constexpr auto kDBase = makeDBase();

} // namespace tavlo::detail::lzfse_format
