// lzfse -e IN OUT  compresses IN into an LZFSE stream; lzfse -d IN OUT decompresses it.
// The resource builder uses it so the shipped language files come from our own encoder.
#include "foundation/file_io.h"
#include "foundation/lzfse.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr auto kMaxInputBytes = std::uintmax_t{512} * 1024 * 1024;

int usage() {
    std::fputs("usage: lzfse -e|-d IN OUT\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        return usage();
    }
    const std::string_view mode = argv[1];
    if (mode != "-e" && mode != "-d") {
        return usage();
    }
    const auto input = tavlo::readFile(argv[2], kMaxInputBytes);
    if (!input) {
        std::fprintf(stderr, "lzfse: cannot read %s (%s)\n", argv[2],
                     std::string(tavlo::rawValue(input.error())).c_str());
        return 1;
    }
    std::string output;
    if (mode == "-e") {
        output = tavlo::Lzfse::encode(*input);
    } else {
        auto decoded = tavlo::Lzfse::decode(*input);
        if (!decoded) {
            std::fprintf(stderr, "lzfse: cannot decode %s (%s)\n", argv[2],
                         std::string(tavlo::rawValue(decoded.error())).c_str());
            return 1;
        }
        output = std::move(decoded).value();
    }
    const auto written = tavlo::writeFileAtomically(
        argv[3], output,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
            std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    if (!written) {
        std::fprintf(stderr, "lzfse: cannot write %s (%s)\n", argv[3],
                     std::string(tavlo::rawValue(written.error())).c_str());
        return 1;
    }
    return 0;
}
