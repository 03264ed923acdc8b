#include "foundation/uuid.h"

#include <array>
#include <cstdint>
#include <random>
#include <string_view>

#include <sys/random.h>

namespace tavlo {

namespace {

// Identifiers of results and records need uniqueness, not secrecy: one generator per thread, seeded
// once from the system's random source, keeps a full result list from paying a system call per id.
std::mt19937_64 &threadGenerator() {
    thread_local std::mt19937_64 generator = [] {
        std::array<std::uint64_t, 4> seed{};
        // The kernel's source rather than a crypto library's: that one sets up its providers and
        // generators on first use, megabytes that would stay resident all day.
        if (::getrandom(seed.data(), sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
            std::random_device device;
            for (auto &word : seed) {
                word = (static_cast<std::uint64_t>(device()) << 32) | device();
            }
        }
        std::seed_seq sequence(reinterpret_cast<const std::uint32_t *>(seed.data()),
                               reinterpret_cast<const std::uint32_t *>(seed.data()) +
                                   seed.size() * 2);
        return std::mt19937_64(sequence);
    }();
    return generator;
}

} // namespace

std::string makeUuidV4() {
    std::array<std::uint8_t, 16> bytes{};
    auto &generator = threadGenerator();
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        const auto word = generator();
        for (std::size_t j = 0; j < 8; ++j) {
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

bool isUuidText(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace tavlo
