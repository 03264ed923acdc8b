#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/language_stems.h"
#include "catalog/search_language.h"

namespace tavlo {

// The platform's dictionary-based base-form lookup for one word in one language (the system
// implementation uses spelling dictionaries). Answers nothing when it has no dictionary for the
// language or the word has no base form. One instance serves one thread at a time.
class WordLemmatizing {
public:
    virtual ~WordLemmatizing() = default;
    [[nodiscard]] virtual std::optional<std::string> lemma(std::string_view word,
                                                           LemmaLanguage language) = 0;
    // Every stem the language's dictionary gives for the word (the chosen variant's dictionary
    // where one is installed), in any case. By default the lemma alone.
    [[nodiscard]] virtual std::vector<std::string> stems(std::string_view word,
                                                         const SearchLanguage &language);
};

// Reduces a query word to its base form for the languages that have one (German, Spanish, French,
// Italian, Portuguese, Russian), with a small cache. Main thread.
class SearchLanguageWordForms {
public:
    using Lookup =
        std::function<std::optional<std::string>(std::string_view word, const SearchLanguage &)>;
    using LemmatizerFactory = std::function<std::unique_ptr<WordLemmatizing>()>;

    static constexpr std::size_t kCacheLimit = 255;

    // `lookup`, when given, replaces the lemmatizer entirely (tests inject it). Otherwise a language
    // whose stems were installed (`useStems`) answers with a term of its vocabulary; any other
    // language asks the lemmatizer, made on the first request for a supported language and kept.
    explicit SearchLanguageWordForms(LemmatizerFactory lemmatizerFactory = {}, Lookup lookup = {});
    SearchLanguageWordForms(const SearchLanguageWordForms &) = delete;
    SearchLanguageWordForms &operator=(const SearchLanguageWordForms &) = delete;
    ~SearchLanguageWordForms();

    // Nothing for languages without base forms, empty words, words with a non-letter, and words
    // that are their own base form (also when they differ only by case or accents).
    [[nodiscard]] std::optional<std::string> baseForm(std::string_view word,
                                                      const SearchLanguage &language);
    // The uncached step.
    [[nodiscard]] std::optional<std::string> lemma(std::string_view word,
                                                   const SearchLanguage &language);
    // The rules of `baseForm` around any lemma source, uncached; any thread.
    [[nodiscard]] static std::optional<std::string>
    reduced(std::string_view word, const SearchLanguage &language,
            const std::function<std::optional<std::string>(std::string_view)> &lemmaOf);

    // Replaces the installed stems (by language code) and forgets cached answers.
    void useStems(std::map<std::string, std::shared_ptr<const LanguageStems>, std::less<>> stems);
    [[nodiscard]] const LemmatizerFactory &lemmatizerFactory() const { return lemmatizerFactory_; }
    [[nodiscard]] const Lookup &lookup() const { return lookup_; }

    [[nodiscard]] std::size_t cacheSize() const { return cache_.size(); }

private:
    LemmatizerFactory lemmatizerFactory_;
    Lookup lookup_;
    std::unordered_map<std::string, std::string> cache_;
    std::map<std::string, std::shared_ptr<const LanguageStems>, std::less<>> stems_;
    std::unique_ptr<WordLemmatizing> lemmatizer_;
};

} // namespace tavlo
