#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavlo {

// The words of one secondary search language: each emoji's label, tags and shortcodes in that
// language, keyed by hexcode. Read from "search-language-<code>.lzfse", an LZFSE stream of a JSON
// object {hexcode: [label, [tags], [shortcodes]]}. Immutable value; loading touches no shared
// state, so any thread may load.
struct SearchLanguageVocabulary {
    struct Entry {
        std::string label;
        std::vector<std::string> tags;
        std::vector<std::string> shortcodes;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    std::string code;
    std::unordered_map<std::string, Entry> entries;

    // Nothing when there is no directory, the code is not a search language, the file is missing
    // or unreadable, or its contents are not such an object; malformed entries alone are skipped.
    // Failures are silent by design: a language without a file simply has no vocabulary.
    [[nodiscard]] static std::optional<SearchLanguageVocabulary>
    load(std::string_view code, const std::optional<std::filesystem::path> &resourceDirectory);

    // The reading rules for decompressed JSON text, without the file.
    [[nodiscard]] static std::optional<SearchLanguageVocabulary> parse(std::string_view code,
                                                                       std::string_view json);

    // German words as typed on keyboards without umlauts: each word lower-cased with ä, ö, ü
    // spelled ae, oe, ue, in order and with repeats; words without them give nothing, and ß stays.
    [[nodiscard]] static std::vector<std::string>
    umlautRespellings(std::span<const std::string> words);
};

} // namespace tavlo
