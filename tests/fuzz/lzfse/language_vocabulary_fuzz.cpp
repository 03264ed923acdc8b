// Any bytes as a language vocabulary, both as its JSON text and as the compressed file: a
// vocabulary or nothing, never a crash.
#include "catalog/search_language_vocabulary.h"
#include "foundation/lzfse.h"

#include <cstdint>
#include <string_view>

namespace {
constexpr std::size_t kMaxOutputBytes = std::size_t{4} << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    (void)tavlo::SearchLanguageVocabulary::parse("de", input);
    if (const auto json = tavlo::Lzfse::decode(input, kMaxOutputBytes)) {
        (void)tavlo::SearchLanguageVocabulary::parse("de", *json);
    }
    return 0;
}
