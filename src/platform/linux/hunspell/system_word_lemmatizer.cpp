/*
 * Answers base form and stem requests for several languages from dictionaries opened on demand.
 * Both requests turn their language into a search code and share one cache keyed by that code. On
 * a miss the code gives a list of dictionary names, and the first that opens is kept; a failure is
 * kept as well.
 */
#include "platform/linux/hunspell/system_word_lemmatizer.h"

#include "debug_log/debug_log.h"

namespace tavlo {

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

std::vector<std::string> SystemWordLemmatizer::dictionaryNames(std::string_view code) {
    // The search language "pt" is the Brazilian variant, "es" the European one.
    if (code == "es-mx") {
        return {"es_MX", "es_ES"};
    }
    if (code == "pt") {
        return {"pt_BR", "pt_PT"};
    }
    // A French dictionary installed under either name will do.
    if (code == "fr") {
        return {"fr_FR", "fr"};
    }
    const auto language = SearchLanguage::lemmaLanguage(code);
    if (!language) {
        return {};
    }
    return {std::string(dictionaryName(*language))};
}

detail::HunspellDictionary *SystemWordLemmatizer::dictionary(std::string_view code) {
    // A hit may hold null, meaning that an earlier search failed; it is returned without a new
    // search or log entry.
    if (const auto found = dictionaries_.find(code); found != dictionaries_.end()) {
        return found->second.get();
    }
    const auto names = dictionaryNames(code);
    std::unique_ptr<detail::HunspellDictionary> loaded;
    for (const auto &name : names) {
        if ((loaded = detail::HunspellDictionary::open(dictionaryDirectory_, name))) {
            break;
        }
    }
    // A code with no names to try is not logged. Otherwise only the preferred name is: "es_MX"
    // when both dictionaries for "es-mx" are missing.
    if (!loaded && !names.empty()) {
        log_.record("data.wordFormsDictionaryMissing", DebugEvent::Level::warning,
                    {{"language", names.front()}});
    }
    // Taken before the move below empties the owner. The dictionary itself does not move when the
    // map grows, so the pointer holds for this object's life.
    auto *pointer = loaded.get();
    // Keyed by code, not by file: if "es-mx" falls back to es_ES, that dictionary is opened
    // separately from the one under "es".
    dictionaries_.emplace(std::string(code), std::move(loaded));
    return pointer;
}

namespace {

// Leads a base language through the same name list as a search code, so Portuguese tries pt_BR
// before pt_PT here too.
std::string_view codeOf(LemmaLanguage language) {
    switch (language) {
    case LemmaLanguage::german:
        return "de";
    case LemmaLanguage::spanish:
        return "es";
    case LemmaLanguage::french:
        return "fr";
    case LemmaLanguage::italian:
        return "it";
    case LemmaLanguage::portuguese:
        return "pt";
    case LemmaLanguage::russian:
        return "ru";
    }
    return "";
}

} // namespace

std::optional<std::string> SystemWordLemmatizer::lemma(std::string_view word,
                                                       LemmaLanguage language) {
    auto *found = dictionary(codeOf(language));
    // No dictionary and no stem look the same to the caller: nothing.
    return found == nullptr ? std::nullopt : found->baseForm(word);
}

std::vector<std::string> SystemWordLemmatizer::stems(std::string_view word,
                                                     const SearchLanguage &language) {
    auto *found = dictionary(language.code);
    return found == nullptr ? std::vector<std::string>{} : found->stemsOfEitherCase(word);
}

} // namespace tavlo
