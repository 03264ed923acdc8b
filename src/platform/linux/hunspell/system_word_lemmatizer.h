#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/search_language_word_forms.h"
#include "platform/linux/hunspell/hunspell_dictionary.h"

namespace tavlo {

class DebugLog;

// Base forms from the spelling dictionaries' stemmer. Each language's dictionary is opened on its
// first use; a language without an installed dictionary gives no base forms, recorded once as
// "data.wordFormsDictionaryMissing". Main thread.
class SystemWordLemmatizer final : public WordLemmatizing {
public:
    static constexpr std::string_view kDefaultDictionaryDirectory = "/usr/share/hunspell";

    explicit SystemWordLemmatizer(DebugLog &log,
                                  std::filesystem::path dictionaryDirectory =
                                      std::filesystem::path(kDefaultDictionaryDirectory));
    ~SystemWordLemmatizer() override;
    SystemWordLemmatizer(const SystemWordLemmatizer &) = delete;
    SystemWordLemmatizer &operator=(const SystemWordLemmatizer &) = delete;

    [[nodiscard]] std::optional<std::string> lemma(std::string_view word,
                                                   LemmaLanguage language) override;

    // The dictionary file stem used for a language ("de_DE", ...).
    [[nodiscard]] static std::string_view dictionaryName(LemmaLanguage language);

private:
    detail::HunspellDictionary *dictionary(LemmaLanguage language);

    DebugLog &log_;
    std::filesystem::path dictionaryDirectory_;
    // Absent value: looked for and missing, so it is not looked for again.
    std::map<LemmaLanguage, std::unique_ptr<detail::HunspellDictionary>> dictionaries_;
};

} // namespace tavlo
