/*
 * Finds the vocabulary term that serves as a query word's base form, from one of two sources. With
 * a stemmer, the constructor files the terms under their stems and term() stems the word to look
 * them up. fromTable instead checks a prepared text, packs it and keeps the line starts for a
 * binary search. term() uses the table whenever `formStarts_` has entries.
 */
#include "catalog/language_stems.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "catalog/search_language_word_forms.h"
#include "foundation/text.h"

namespace tavlo {

LanguageStems::LanguageStems(SearchLanguage language, std::shared_ptr<WordLemmatizing> stemmer,
                             const std::vector<Term> &terms)
    : language_(std::move(language)), stemmer_(std::move(stemmer)) {
    // Without a stemmer the map stays empty; fromTable builds its object this way and then fills
    // in the table.
    if (!stemmer_) {
        return;
    }
    for (const auto &term : terms) {
        for (const auto &stem : stemmer_->stems(term.text, language_)) {
            // A new stem gets an entry with empty text, which marks it as free. When terms share a
            // stem only the better one stays, whatever order they come in.
            auto &held = termByStem_[toLower(stem)];
            if (held.text.empty() || isBetter(term, held)) {
                held = term;
            }
        }
    }
}

// Length is counted in code points, so "für" has 3 and not its 4 bytes. At equal length a count of
// 7 beats 3, and the text comparison settles the rest, which keeps the choice repeatable.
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

std::shared_ptr<const LanguageStems> LanguageStems::fromTable(SearchLanguage language,
                                                              std::string table) {
    auto stems = std::make_shared<LanguageStems>(std::move(language), nullptr, std::vector<Term>{});
    // Line starts are kept in 32 bits, which bounds the size. The closing line feed makes sure
    // that each search for a line end below succeeds. An empty table passes and yields an object
    // without forms.
    if (table.size() >= std::numeric_limits<std::uint32_t>::max() ||
        (!table.empty() && table.back() != '\n')) {
        return nullptr;
    }
    std::vector<std::uint32_t> starts;
    std::string_view previous;
    for (std::size_t at = 0; at < table.size();) {
        const auto end = table.find('\n', at);
        const std::string_view line(table.data() + at, end - at);
        // Exactly one tab with text on both sides is accepted: a tab at the start or end of the
        // line, or a second one, rejects the whole table.
        const auto tab = line.find('\t');
        if (tab == 0 || tab == std::string_view::npos || tab + 1 == line.size() ||
            line.find('\t', tab + 1) != std::string_view::npos) {
            return nullptr;
        }
        const auto form = line.substr(0, tab);
        // Strictly rising forms rule out duplicates and give term() the order its binary search
        // needs.
        if (!starts.empty() && form <= previous) {
            return nullptr;
        }
        starts.push_back(static_cast<std::uint32_t>(at));
        previous = form;
        at = end + 1;
    }
    // Resident all day: each term is kept as how many leading bytes it shares with its form (one
    // byte, never a tab or line feed) and the rest, as most terms begin their forms.
    std::string compact;
    compact.reserve(table.size());
    for (auto &start : starts) {
        const std::string_view rest(table.data() + start, table.size() - start);
        const auto line = rest.substr(0, rest.find('\n'));
        const auto tab = line.find('\t');
        const auto form = line.substr(0, tab);
        const auto term = line.substr(tab + 1);
        // For the form "katzen" and the term "katze" 5 bytes are shared, so the line becomes
        // "katzen", a tab, the byte 0x15 and an empty rest. The cap keeps that byte within 0xFF. A
        // cut inside a UTF-8 character does no harm, as term() joins the bytes again.
        std::size_t shared = 0;
        while (shared < kMostSharedBytes && shared < form.size() && shared < term.size() &&
               form[shared] == term[shared]) {
            ++shared;
        }
        // The entry held an offset into the old text until here; from now on it points into the
        // packed one.
        start = static_cast<std::uint32_t>(compact.size());
        compact += form;
        compact += '\t';
        compact += static_cast<char>(kSharedBytesBase + shared);
        compact += term.substr(shared);
        compact += '\n';
    }
    table.clear();
    table.shrink_to_fit();
    compact.shrink_to_fit();
    starts.shrink_to_fit();
    stems->table_ = std::move(compact);
    stems->formStarts_ = std::move(starts);
    return stems;
}

std::optional<std::string> LanguageStems::term(std::string_view word) const {
    if (!formStarts_.empty()) {
        const auto formAt = [this](std::uint32_t start) {
            const std::string_view rest(table_.data() + start, table_.size() - start);
            return rest.substr(0, rest.find('\t'));
        };
        const auto found = std::lower_bound(
            formStarts_.begin(), formStarts_.end(), word,
            [&](std::uint32_t start, std::string_view key) { return formAt(start) < key; });
        if (found == formStarts_.end() || formAt(*found) != word) {
            return std::nullopt;
        }
        const std::string_view line(table_.data() + *found, table_.find('\n', *found) - *found);
        const auto tab = line.find('\t');
        // Undoes the packing: 0x15 minus 0x10 takes 5 bytes of "katzen", giving "katze", and the
        // rest is added from after the count byte. The cast to unsigned char matters from 112
        // shared bytes on, where a signed char would be negative.
        const auto shared =
            static_cast<std::size_t>(static_cast<unsigned char>(line[tab + 1]) - kSharedBytesBase);
        std::string term(line.substr(0, shared));
        term += line.substr(tab + 2);
        return term;
    }
    if (!stemmer_ || word.empty()) {
        return std::nullopt;
    }
    // A word may have several stems that lead to different terms; isBetter picks among them by the
    // same rule that filled the map.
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
