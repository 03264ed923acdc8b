#pragma once

#include "catalog/search_language_word_forms.h"
#include "search/english_word_forms.h"

#include <filesystem>
#include <memory>

namespace tavlo {

// Base forms from the system's spelling dictionaries (Debian's hunspell-* packages): of the stems a
// dictionary gives for a word, the first that differs from the word. A language whose dictionary is
// missing, or not in UTF-8, has no base forms. Main thread.

// Makes the English lemmatizer (en_US) from `dictionaryDirectory`, or nothing without its files.
[[nodiscard]] EnglishWordForms::LemmatizerFactory
hunspellEnglishLemmatizerFactory(std::filesystem::path dictionaryDirectory);

// The lemmatizer of the secondary languages; each dictionary is opened on its first word.
[[nodiscard]] SearchLanguageWordForms::LemmatizerFactory
hunspellLanguageLemmatizerFactory(std::filesystem::path dictionaryDirectory);

} // namespace tavlo
