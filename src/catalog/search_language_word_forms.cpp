/*
 * Reduces query words to base forms and remembers the answers. `baseForm` filters and lower-cases
 * the word, consults the cache and otherwise runs `reduced` with `lemma` as its source; `lemma`
 * tries the injected lookup, the installed stems and the lazily made lemmatizer in that order.
 * `reduced` holds the acceptance rules and touches no member. Lookups change the cache and the
 * lemmatizer without a lock, so calls on one object must not overlap.
 */
#include "catalog/search_language_word_forms.h"

#include <algorithm>
#include <utility>

#include <unicode/uchar.h>

#include "foundation/text.h"
#include "search_text/search_text_folding.h"

namespace tavlo {

namespace {

// Empty text fails, and so does text that starts with a combining mark. "e" followed by U+0301
// passes; "abc1" and "l'eau" do not.
bool allLetters(std::string_view text) {
    const auto points = codePoints(text);
    // Combining marks belong to the letter before them (decomposed input).
    return !points.empty() && isLetter(points.front()) &&
           std::all_of(points.begin(), points.end(), [](char32_t c) {
               return isLetter(c) || u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK ||
                      u_charType(static_cast<UChar32>(c)) == U_COMBINING_SPACING_MARK;
           });
}

} // namespace

std::vector<std::string> WordLemmatizing::stems(std::string_view word, const SearchLanguage &language) {
    const auto lemmaLanguage = SearchLanguage::lemmaLanguage(language.code);
    if (!lemmaLanguage) {
        return {};
    }
    auto found = lemma(word, *lemmaLanguage);
    return found ? std::vector<std::string>{std::move(*found)} : std::vector<std::string>{};
}

SearchLanguageWordForms::SearchLanguageWordForms(LemmatizerFactory lemmatizerFactory, Lookup lookup)
    : lemmatizerFactory_(std::move(lemmatizerFactory)), lookup_(std::move(lookup)) {}

SearchLanguageWordForms::~SearchLanguageWordForms() = default;

std::optional<std::string> SearchLanguageWordForms::lemma(std::string_view word,
                                                          const SearchLanguage &language) {
    if (lookup_) {
        return lookup_(word, language);
    }
    // Installed stems decide alone: when they have no term for the word, the lemmatizer is not
    // asked as a second opinion.
    if (const auto stems = stems_.find(language.code); stems != stems_.end()) {
        return stems->second->term(word);
    }
    const auto lemmaLanguage = SearchLanguage::lemmaLanguage(language.code);
    if (!lemmaLanguage) {
        return std::nullopt;
    }
    // A factory that returns null leaves the member empty, so the next request calls it again.
    if (!lemmatizer_ && lemmatizerFactory_) {
        lemmatizer_ = lemmatizerFactory_();
    }
    if (!lemmatizer_) {
        return std::nullopt;
    }
    return lemmatizer_->lemma(word, *lemmaLanguage);
}

std::optional<std::string> SearchLanguageWordForms::reduced(
    std::string_view word, const SearchLanguage &language,
    const std::function<std::optional<std::string>(std::string_view)> &lemmaOf) {
    if (!SearchLanguage::lemmaLanguage(language.code) || word.empty() || !allLetters(word)) {
        return std::nullopt;
    }
    const auto lowered = toLower(word);
    const auto answer = lemmaOf(lowered);
    if (!answer) {
        return std::nullopt;
    }
    auto candidate = toLower(*answer);
    // An answer that differs only in what the search key folds away adds nothing to a search, so
    // it counts as no base form. The letter check also drops answers of several words, since a
    // space is not a letter.
    if (candidate == lowered ||
        SearchTextFolding::searchKey(candidate) == SearchTextFolding::searchKey(lowered) ||
        !allLetters(candidate)) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<std::string> SearchLanguageWordForms::baseForm(std::string_view word,
                                                             const SearchLanguage &language) {
    if (!SearchLanguage::lemmaLanguage(language.code) || word.empty() || !allLetters(word)) {
        return std::nullopt;
    }
    const auto lowered = toLower(word);
    // The language code keeps equal spellings apart: "de:chat" and "fr:chat" are separate entries.
    const auto cacheKey = language.code + ":" + lowered;
    if (const auto cached = cache_.find(cacheKey); cached != cache_.end()) {
        // A word stored as its own base marks "no base form", so misses are cached too. `reduced`
        // never returns the word itself, which keeps the marker unambiguous.
        if (cached->second == lowered) {
            return std::nullopt;
        }
        return cached->second;
    }
    auto base = reduced(lowered, language,
                        [this, &language](std::string_view text) { return lemma(text, language); });
    // The size is tested before inserting, so the cache can reach 256 entries; the next new word
    // then empties it and becomes its only entry.
    if (cache_.size() > kCacheLimit) {
        cache_.clear();
    }
    cache_.emplace(cacheKey, base.value_or(lowered));
    return base;
}

void SearchLanguageWordForms::useStems(
    std::map<std::string, std::shared_ptr<const LanguageStems>, std::less<>> stems) {
    stems_ = std::move(stems);
    // Cached answers, misses included, may come from the previous stems and would otherwise hide
    // the new ones.
    cache_.clear();
}

} // namespace tavlo
