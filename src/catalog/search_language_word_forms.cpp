#include "catalog/search_language_word_forms.h"

#include <algorithm>
#include <utility>

#include <unicode/uchar.h>

#include "foundation/text.h"
#include "search_text/search_text_folding.h"

namespace tavlo {

namespace {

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

SearchLanguageWordForms::SearchLanguageWordForms(LemmatizerFactory lemmatizerFactory, Lookup lookup)
    : lemmatizerFactory_(std::move(lemmatizerFactory)), lookup_(std::move(lookup)) {}

SearchLanguageWordForms::~SearchLanguageWordForms() = default;

std::optional<std::string> SearchLanguageWordForms::lemma(std::string_view word,
                                                          const SearchLanguage &language) {
    if (lookup_) {
        return lookup_(word, language);
    }
    const auto lemmaLanguage = SearchLanguage::lemmaLanguage(language.code);
    if (!lemmaLanguage) {
        return std::nullopt;
    }
    if (!lemmatizer_ && lemmatizerFactory_) {
        lemmatizer_ = lemmatizerFactory_();
    }
    if (!lemmatizer_) {
        return std::nullopt;
    }
    return lemmatizer_->lemma(word, *lemmaLanguage);
}

std::optional<std::string> SearchLanguageWordForms::baseForm(std::string_view word,
                                                             const SearchLanguage &language) {
    if (!SearchLanguage::lemmaLanguage(language.code) || word.empty() || !allLetters(word)) {
        return std::nullopt;
    }
    const auto lowered = toLower(word);
    const auto cacheKey = language.code + ":" + lowered;
    if (const auto cached = cache_.find(cacheKey); cached != cache_.end()) {
        if (cached->second == lowered) {
            return std::nullopt;
        }
        return cached->second;
    }
    std::optional<std::string> base;
    if (const auto answer = lemma(lowered, language)) {
        auto candidate = toLower(*answer);
        if (candidate != lowered &&
            SearchTextFolding::searchKey(candidate) != SearchTextFolding::searchKey(lowered) &&
            allLetters(candidate)) {
            base = std::move(candidate);
        }
    }
    if (cache_.size() > kCacheLimit) {
        cache_.clear();
    }
    cache_.emplace(cacheKey, base.value_or(lowered));
    return base;
}

} // namespace tavlo
