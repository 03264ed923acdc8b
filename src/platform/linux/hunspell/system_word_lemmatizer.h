#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/search_language_word_forms.h"
#include "platform/linux/hunspell/hunspell_dictionary.h"

namespace tavlo {

class DebugLog;

// Base forms from the spelling dictionaries' stemmer. Each language's dictionary is opened on its
// first use: the dictionary of the language's own variant (Mexican Spanish, Brazilian Portuguese)
// when installed, else the base language's; a language without any gives no base forms, recorded
// once as "data.wordFormsDictionaryMissing". One thread at a time.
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
    [[nodiscard]] std::vector<std::string> stems(std::string_view word,
                                                 const SearchLanguage &language) override;

    // The dictionary file stem used for a language ("de_DE", ...).
    [[nodiscard]] static std::string_view dictionaryName(LemmaLanguage language);
    // The dictionaries to try for a search language code, preferred first ("es-mx": es_MX, es_ES).
    [[nodiscard]] static std::vector<std::string> dictionaryNames(std::string_view code);

private:
    detail::HunspellDictionary *dictionary(std::string_view code);

    DebugLog &log_;
    std::filesystem::path dictionaryDirectory_;
    // Absent value: looked for and missing, so it is not looked for again.
    std::map<std::string, std::unique_ptr<detail::HunspellDictionary>, std::less<>> dictionaries_;
};

} // namespace tavlo
