/*
 * Turns one language's compressed word file into a map from hexcode to label, tags and shortcodes.
 * `load` settles the path, reads and decompresses under size limits, then hands the text to
 * `parse`, which needs no file. For German, `parse` also adds the output of `umlautRespellings` to
 * each entry's tags. A step that fails ends the load with nothing.
 */
#include "catalog/search_language_vocabulary.h"

#include "catalog/search_language.h"
#include "foundation/file_io.h"
#include "foundation/json.h"
#include "foundation/lzfse.h"
#include "foundation/text.h"

namespace tavlo {
namespace {

// The real files are a few hundred kilobytes each; far larger means damage, not data.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{16} * 1024 * 1024;
// The compressed size says little about the decompressed size, so the output has a limit of its
// own.
constexpr std::size_t kMaxJsonBytes = std::size_t{64} * 1024 * 1024;

void replaceAll(std::string &text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is not scanned again. `from`
    // must not be empty: an empty text is found at every position and the loop would not end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

std::optional<SearchLanguageVocabulary>
SearchLanguageVocabulary::load(std::string_view code,
                               const std::optional<std::filesystem::path> &resourceDirectory) {
    if (!resourceDirectory) {
        return std::nullopt;
    }
    // Only a code of the language table ever becomes part of a file name.
    if (!SearchLanguage::languageForCode(code)) {
        return std::nullopt;
    }
    const auto path = *resourceDirectory / ("search-language-" + std::string(code) + ".lzfse");
    const auto compressed = readFile(path, kMaxFileBytes);
    if (!compressed) {
        return std::nullopt;
    }
    const auto json = Lzfse::decode(*compressed, kMaxJsonBytes);
    if (!json) {
        return std::nullopt;
    }
    return parse(code, *json);
}

std::optional<SearchLanguageVocabulary> SearchLanguageVocabulary::parse(std::string_view code,
                                                                        std::string_view json) {
    const auto root = parseJson(json);
    if (!root || !root->is_object()) {
        return std::nullopt;
    }
    // Checked for the whole object before anything is built: one value that is not an array
    // rejects the file, while the loop below merely skips arrays of the wrong shape.
    for (const auto &[hexcode, value] : root->items()) {
        if (!value.is_array()) {
            return std::nullopt;
        }
    }
    SearchLanguageVocabulary vocabulary;
    vocabulary.code = std::string(code);
    vocabulary.entries.reserve(root->size());
    const bool respellUmlauts = code == "de";
    for (const auto &[hexcode, value] : root->items()) {
        if (value.size() != 3 || !value[0].is_string()) {
            continue;
        }
        Entry entry;
        entry.label = value[0].get<std::string>();
        // Tags or shortcodes that are not lists of strings become empty lists; the entry survives
        // on its label.
        entry.tags = jsonAsStringArray(value[1]).value_or(std::vector<std::string>{});
        entry.shortcodes = jsonAsStringArray(value[2]).value_or(std::vector<std::string>{});
        if (respellUmlauts) {
            // Works on a copy so that the label is respelled too without becoming a tag itself.
            // Tag "Brötchen" and label "Käse" add the tags "broetchen" and "kaese", and the
            // original spellings stay.
            auto words = entry.tags;
            words.push_back(entry.label);
            for (auto &respelled : umlautRespellings(words)) {
                entry.tags.push_back(std::move(respelled));
            }
        }
        vocabulary.entries.insert_or_assign(hexcode, std::move(entry));
    }
    return vocabulary;
}

std::vector<std::string>
SearchLanguageVocabulary::umlautRespellings(std::span<const std::string> words) {
    std::vector<std::string> respellings;
    for (const auto &word : words) {
        auto lowered = toLower(word);
        if (lowered.find("ä") == std::string::npos && lowered.find("ö") == std::string::npos &&
            lowered.find("ü") == std::string::npos) {
            continue;
        }
        replaceAll(lowered, "ä", "ae");
        replaceAll(lowered, "ö", "oe");
        replaceAll(lowered, "ü", "ue");
        respellings.push_back(std::move(lowered));
    }
    return respellings;
}

} // namespace tavlo
