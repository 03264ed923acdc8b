#include "foundation/sha256.h"

#include <array>

// The one-shot digest call goes through the provider machinery, whose set-up stays resident (about
// 2 MB) for the rest of the run; the direct SHA-256 functions compute the same digest without it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace tavlo {

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, bytes.data(), bytes.size());
    SHA256_Final(digest.data(), &context);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const auto byte : digest) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0F]);
    }
    return text;
}

} // namespace tavlo
