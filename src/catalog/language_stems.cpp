#include "catalog/language_stems.h"

#include <utility>

#include "catalog/search_language_word_forms.h"
#include "foundation/text.h"

namespace tavlo {

LanguageStems::LanguageStems(SearchLanguage language, std::shared_ptr<WordLemmatizing> stemmer,
                             const std::vector<Term> &terms)
    : language_(std::move(language)), stemmer_(std::move(stemmer)) {
    if (!stemmer_) {
        return;
    }
    for (const auto &term : terms) {
        for (const auto &stem : stemmer_->stems(term.text, language_)) {
            auto &held = termByStem_[toLower(stem)];
            if (held.text.empty() || isBetter(term, held)) {
                held = term;
            }
        }
    }
}

bool LanguageStems::isBetter(const Term &candidate, const Term &held) {
    const auto candidateLength = codePoints(candidate.text).size();
    const auto heldLength = codePoints(held.text).size();
    if (candidateLength != heldLength) {
        return candidateLength < heldLength;
    }
    if (candidate.count != held.count) {
        return candidate.count > held.count;
    }
    return candidate.text < held.text;
}

std::optional<std::string> LanguageStems::term(std::string_view word) const {
    if (!stemmer_ || word.empty()) {
        return std::nullopt;
    }
    const Term *best = nullptr;
    for (const auto &stem : stemmer_->stems(word, language_)) {
        const auto found = termByStem_.find(toLower(stem));
        if (found != termByStem_.end() && (best == nullptr || isBetter(found->second, *best))) {
            best = &found->second;
        }
    }
    return best == nullptr ? std::nullopt : std::optional<std::string>(best->text);
}

} // namespace tavlo
