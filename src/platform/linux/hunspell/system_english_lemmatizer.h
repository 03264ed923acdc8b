#pragma once

#include "platform/linux/hunspell/hunspell_dictionary.h"
#include "search/english_word_forms.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace tavlo {

class DebugLog;

// English base forms from the installed en_US spelling dictionary: of the stems it gives for a word,
// the first that differs from the word. Main thread.
class SystemEnglishLemmatizer final : public EnglishLemmatizing {
public:
    static constexpr std::string_view kDictionaryName = "en_US";

    // Makes the lemmatizer from `dictionaryDirectory`, or nothing when the dictionary is missing, so
    // that every English word then has no base form; with a log, the missing dictionary is recorded
    // as "data.wordFormsDictionaryMissing", as for the other languages.
    [[nodiscard]] static EnglishWordForms::LemmatizerFactory
    factory(std::filesystem::path dictionaryDirectory = "/usr/share/hunspell", DebugLog *log = nullptr);

    explicit SystemEnglishLemmatizer(std::unique_ptr<detail::HunspellDictionary> dictionary);
    [[nodiscard]] std::optional<std::string> lemma(std::string_view word) override;

private:
    std::unique_ptr<detail::HunspellDictionary> dictionary_;
};

} // namespace tavlo
