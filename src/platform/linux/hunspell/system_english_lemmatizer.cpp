/*
 * Supplies English base forms from a spelling dictionary that is opened only when the function
 * returned by the factory is called. That call either hands the opened dictionary to a new
 * lemmatizer or logs a warning and returns null.
 */
#include "platform/linux/hunspell/system_english_lemmatizer.h"

#include "debug_log/debug_log.h"

namespace tavlo {

EnglishWordForms::LemmatizerFactory
SystemEnglishLemmatizer::factory(std::filesystem::path dictionaryDirectory, DebugLog *log) {
    // The log is kept as a plain pointer, so it must outlive this function.
    return [directory = std::move(dictionaryDirectory), log]() -> std::unique_ptr<EnglishLemmatizing> {
        auto dictionary = detail::HunspellDictionary::open(directory, kDictionaryName);
        if (!dictionary) {
            if (log != nullptr) {
                log->record("data.wordFormsDictionaryMissing", DebugEvent::Level::warning,
                            {{"language", std::string(kDictionaryName)}});
            }
            return nullptr;
        }
        return std::make_unique<SystemEnglishLemmatizer>(std::move(dictionary));
    };
}

SystemEnglishLemmatizer::SystemEnglishLemmatizer(std::unique_ptr<detail::HunspellDictionary> dictionary)
    : dictionary_(std::move(dictionary)) {}

std::optional<std::string> SystemEnglishLemmatizer::lemma(std::string_view word) {
    for (auto &stem : dictionary_->stems(word)) {
        // The comparison is exact: for "went" with the stems "went" and "go", the answer is "go".
        if (stem != word) {
            return std::move(stem);
        }
    }
    return std::nullopt;
}

} // namespace tavlo
