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

detail::HunspellDictionary *SystemWordLemmatizer::dictionary(LemmaLanguage language) {
    if (const auto found = dictionaries_.find(language); found != dictionaries_.end()) {
        return found->second.get();
    }
    const std::string name(dictionaryName(language));
    auto loaded = detail::HunspellDictionary::open(dictionaryDirectory_, name);
    if (!loaded) {
        log_.record("data.wordFormsDictionaryMissing", DebugEvent::Level::warning,
                    {{"language", name}});
    }
    auto *pointer = loaded.get();
    dictionaries_.emplace(language, std::move(loaded));
    return pointer;
}

std::optional<std::string> SystemWordLemmatizer::lemma(std::string_view word,
                                                       LemmaLanguage language) {
    auto *found = dictionary(language);
    return found == nullptr ? std::nullopt : found->baseForm(word);
}

} // namespace tavlo
