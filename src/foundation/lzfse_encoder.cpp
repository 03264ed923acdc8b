#include "foundation/lzfse.h"

#include "foundation/lzfse_lzvn.h"

#include <algorithm>
#include <cstdint>

namespace tavlo {
namespace {

// Blocks are coded independently (no match crosses a block), so each fits in memory on its own.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kLzvnHeaderBytes = 12;
constexpr std::size_t kRawHeaderBytes = 8;

void appendWord(std::string &output, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        output.push_back(static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i))));
    }
}

void appendMagic(std::string &output, char last) {
    output.append("bvx");
    output.push_back(last);
}

} // namespace

std::string Lzfse::encode(std::string_view data) {
    std::string output;
    std::string payload;
    while (!data.empty()) {
        const auto block = data.substr(0, kBlockBytes);
        data.remove_prefix(block.size());
        payload.clear();
        detail::encodeLzvnPayload(block, payload);
        const auto blockSize = static_cast<std::uint32_t>(block.size());
        if (payload.size() + kLzvnHeaderBytes < block.size() + kRawHeaderBytes) {
            appendMagic(output, 'n');
            appendWord(output, blockSize);
            appendWord(output, static_cast<std::uint32_t>(payload.size()));
            output.append(payload);
        } else {
            appendMagic(output, '-');
            appendWord(output, blockSize);
            output.append(block);
        }
    }
    appendMagic(output, '$');
    return output;
}

std::string Lzfse::encodeLzvn(std::string_view data) {
    std::string output;
    detail::encodeLzvnPayload(data, output);
    return output;
}

} // namespace tavlo
