/*
 * Answers a query word with the search key of its base form: two byte tests turn away words that
 * cannot have one, the cache answers words asked before, and the rest go to `lookup_` or, without
 * one, to a lemmatizer made on first need. Each new answer is cached, found or not, before it is
 * returned.
 */
#include "search/english_word_forms.h"

#include "search_text/search_text_folding.h"

#include <algorithm>

namespace tavlo {

EnglishWordForms::EnglishWordForms(LemmatizerFactory lemmatizerFactory, Lookup lookup)
    : lemmatizerFactory_(std::move(lemmatizerFactory)), lookup_(std::move(lookup)) {}

EnglishWordForms::~EnglishWordForms() = default;

bool EnglishWordForms::containsNonLowercaseASCIILetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c < 'a' || c > 'z'; });
}

std::optional<std::string> EnglishWordForms::baseForm(std::string_view word) {
    return baseForm(PreparedQuery(word));
}

std::optional<std::string> EnglishWordForms::baseForm(const PreparedQuery &word) {
    // Byte tests first: words that cannot qualify never reach the cache or the lemmatizer.
    if (SearchTextFolding::containsNonASCII(word.text)) {
        return std::nullopt;
    }
    const auto &key = word.key;
    if (key.empty() || containsNonLowercaseASCIILetter(key)) {
        return std::nullopt;
    }
    if (const auto cached = cache_.find(key); cached != cache_.end()) {
        // A key mapped to itself records that the word has no base form, so it is not looked up
        // again while the entry lasts.
        if (cached->second == key) {
            return std::nullopt;
        }
        return cached->second;
    }
    std::optional<std::string> answer;
    if (const auto candidate = lookup_ ? lookup_(key) : lemma(key)) {
        auto candidateKey = SearchTextFolding::searchKey(*candidate);
        if (candidateKey != key && !candidateKey.empty() && !containsNonLowercaseASCIILetter(candidateKey)) {
            answer = std::move(candidateKey);
        }
    }
    if (cache_.size() >= kCacheLimit) {
        cache_.clear();
    }
    cache_.emplace(key, answer.value_or(key));
    return answer;
}

std::optional<std::string> EnglishWordForms::lemma(const std::string &key) {
    if (!lemmatizerMade_) {
        // Set before the factory is called, so a factory that returns nothing is not asked again.
        lemmatizerMade_ = true;
        if (lemmatizerFactory_) {
            lemmatizer_ = lemmatizerFactory_();
        }
    }
    if (!lemmatizer_) {
        return std::nullopt;
    }
    return lemmatizer_->lemma(key);
}

} // namespace tavlo
