#include "platform/linux/hunspell/system_word_lemmatizer.h"

#include <system_error>
#include <vector>

#include <hunspell.hxx>
#include <unicode/ucnv.h>

#include "app/debug_log.h"
#include "foundation/text.h"

namespace tavlo {

namespace {

// Converts between UTF-8 and a dictionary's own encoding; most installed dictionaries are UTF-8.
std::optional<std::string> convert(std::string_view text, const char *from, const char *to) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out(text.size() * 4 + 8, '\0');
    const auto length = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()),
                                     text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

bool isUtf8(const std::string &encoding) {
    return encoding == "UTF-8" || encoding == "utf-8" || encoding == "UTF8";
}

// German nouns are capitalised in the dictionary, and queries arrive in lower case.
std::string capitalised(std::string_view word) {
    auto points = codePoints(word);
    if (points.empty()) {
        return {};
    }
    const auto first = toUpper(fromCodePoint(points.front()));
    return first + fromCodePoints(std::u32string_view(points).substr(1));
}

} // namespace

struct SystemWordLemmatizer::Dictionary {
    Hunspell hunspell;
    std::string encoding;

    Dictionary(const std::string &aff, const std::string &dic)
        : hunspell(aff.c_str(), dic.c_str()), encoding(hunspell.get_dict_encoding()) {}

    std::vector<std::string> stems(std::string_view utf8Word) {
        std::string word(utf8Word);
        if (!isUtf8(encoding)) {
            auto converted = convert(utf8Word, "UTF-8", encoding.c_str());
            if (!converted) {
                return {};
            }
            word = std::move(*converted);
        }
        auto found = hunspell.stem(word);
        if (!isUtf8(encoding)) {
            std::vector<std::string> utf8;
            for (const auto &stem : found) {
                if (auto converted = convert(stem, encoding.c_str(), "UTF-8")) {
                    utf8.push_back(std::move(*converted));
                }
            }
            return utf8;
        }
        return found;
    }
};

SystemWordLemmatizer::SystemWordLemmatizer(DebugLog &log, std::filesystem::path dictionaryDirectory)
    : log_(log), dictionaryDirectory_(std::move(dictionaryDirectory)) {}

SystemWordLemmatizer::~SystemWordLemmatizer() = default;

std::string_view SystemWordLemmatizer::dictionaryName(LemmaLanguage language) {
    switch (language) {
    case LemmaLanguage::german:
        return "de_DE";
    case LemmaLanguage::spanish:
        return "es_ES";
    case LemmaLanguage::french:
        return "fr_FR";
    case LemmaLanguage::italian:
        return "it_IT";
    case LemmaLanguage::portuguese:
        return "pt_PT";
    case LemmaLanguage::russian:
        return "ru_RU";
    }
    return "";
}

SystemWordLemmatizer::Dictionary *SystemWordLemmatizer::dictionary(LemmaLanguage language) {
    if (const auto found = dictionaries_.find(language); found != dictionaries_.end()) {
        return found->second.get();
    }
    const std::string name(dictionaryName(language));
    const auto aff = dictionaryDirectory_ / (name + ".aff");
    const auto dic = dictionaryDirectory_ / (name + ".dic");
    std::error_code error;
    if (!std::filesystem::is_regular_file(aff, error) ||
        !std::filesystem::is_regular_file(dic, error)) {
        log_.record("data.wordFormsDictionaryMissing", DebugEvent::Level::warning,
                    {{"language", name}});
        dictionaries_.emplace(language, nullptr);
        return nullptr;
    }
    auto loaded = std::make_unique<Dictionary>(aff.string(), dic.string());
    auto *pointer = loaded.get();
    dictionaries_.emplace(language, std::move(loaded));
    return pointer;
}

std::optional<std::string> SystemWordLemmatizer::lemma(std::string_view word,
                                                       LemmaLanguage language) {
    if (word.empty()) {
        return std::nullopt;
    }
    auto *found = dictionary(language);
    if (found == nullptr) {
        return std::nullopt;
    }
    auto stems = found->stems(word);
    if (stems.empty()) {
        stems = found->stems(capitalised(word));
    }
    if (stems.empty()) {
        return std::nullopt;
    }
    // Prefer a stem that really reduces the word; the caller drops one equal to it anyway.
    const auto lowered = toLower(word);
    for (const auto &stem : stems) {
        if (toLower(stem) != lowered) {
            return stem;
        }
    }
    return stems.front();
}

} // namespace tavlo
