#include "foundation/lzfse.h"

#include "foundation/lzfse_fse_encoder.h"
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

std::string Lzfse::encode(std::string_view data, Coder coder) {
    std::string output;
    std::string fse;
    std::string lzvn;
    while (!data.empty()) {
        fse.clear();
        lzvn.clear();
        // FSE blocks end where their literal or match budget runs out; the other kinds cover the
        // same bytes so that the smallest can be kept.
        const auto covered = coder == Coder::lzvn ? std::min(data.size(), kBlockBytes)
                                                  : detail::encodeFseBlock(data, fse);
        const auto block = data.substr(0, covered);
        data.remove_prefix(covered);
        if (coder != Coder::fse) {
            detail::encodeLzvnPayload(block, lzvn);
        }
        const auto blockSize = static_cast<std::uint32_t>(block.size());
        const auto lzvnBytes = lzvn.size() + kLzvnHeaderBytes;
        const auto storedBytes = block.size() + kRawHeaderBytes;
        if (coder == Coder::fse ||
            (coder == Coder::smallest && fse.size() <= lzvnBytes && fse.size() < storedBytes)) {
            output += fse;
        } else if (coder == Coder::lzvn || lzvnBytes < storedBytes) {
            appendMagic(output, 'n');
            appendWord(output, blockSize);
            appendWord(output, static_cast<std::uint32_t>(lzvn.size()));
            output.append(lzvn);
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
