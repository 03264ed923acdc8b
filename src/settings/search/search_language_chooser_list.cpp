/*
 * Builds the rows of the language chooser once, in the constructor, and answers selection
 * questions from them. The query is trimmed, matched against each language's two names through ICU
 * collation, and the hits are split into two groups that are then joined. Selections are passed in
 * and handed back as row values, so one made from an earlier list is looked up again by equality.
 */
#include "settings/search/search_language_chooser_list.h"

#include <algorithm>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>
#include <unicode/usearch.h>

#include "foundation/text.h"

namespace tavlo {

namespace {

// Compares whole rows, flags included, so a language's suggestion row and its row in the full list
// count as different.
bool contains(const std::vector<SearchLanguageChooserList::Row> &rows,
              const SearchLanguageChooserList::Row &row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

} // namespace

bool localizedStandardContains(std::string_view text, std::string_view query) {
    // ICU's string search reports an error for an empty pattern, so this case is answered before
    // it is built.
    if (query.empty()) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(userCollationLocale().c_str()), status));
    // The cast also gives null when no collator was created, so one test covers both failures.
    auto *ruleBased = dynamic_cast<icu::RuleBasedCollator *>(collator.get());
    if (U_FAILURE(status) || ruleBased == nullptr) {
        // No collation data: fall back to plain case-insensitive containment.
        return toLower(text).find(toLower(query)) != std::string::npos;
    }
    // Primary strength compares base letters only, so "espanol" is found in "Español". It is set
    // before the search is built from this collator.
    ruleBased->setStrength(icu::Collator::PRIMARY);
    const auto pattern = icu::UnicodeString::fromUTF8(
        icu::StringPiece(query.data(), static_cast<int32_t>(query.size())));
    const auto target = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::StringSearch search(pattern, target, ruleBased, nullptr, status);
    if (U_FAILURE(status)) {
        return false;
    }
    const auto found = search.first(status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

SearchLanguageChooserList::SearchLanguageChooserList(std::string_view query,
                                                     std::span<const SearchLanguage> suggested,
                                                     std::span<const SearchLanguage> all,
                                                     const std::set<std::string> &added) {
    const auto text = trimmedWhitespace(query);
    // While the query is blank, a suggested language can be listed twice, here and in the full
    // list; isSuggestion tells the two rows apart.
    if (text.empty()) {
        for (const auto &language : suggested) {
            suggested_.push_back({language, true, added.contains(language.code)});
        }
    }
    std::vector<Row> wordStarts;
    std::vector<Row> others;
    for (const auto &language : all) {
        if (!text.empty() && !localizedStandardContains(language.englishName(), text) &&
            !localizedStandardContains(language.nativeName(), text)) {
            continue;
        }
        Row row{language, false, added.contains(language.code)};
        (language.matches(text) ? wordStarts : others).push_back(std::move(row));
    }
    // Both groups keep the order of `all` within themselves; only word-start matches move ahead of
    // the others.
    all_ = std::move(wordStarts);
    all_.insert(all_.end(), others.begin(), others.end());

    const auto &candidates = text.empty() ? suggested_ : all_;
    const auto top = std::find_if(candidates.begin(), candidates.end(),
                                  [](const Row &row) { return !row.isAdded; });
    if (top != candidates.end()) {
        topRow_ = *top;
    }
}

std::vector<SearchLanguageChooserList::Row> SearchLanguageChooserList::selectableRows() const {
    std::vector<Row> rows;
    for (const auto *group : {&suggested_, &all_}) {
        for (const auto &row : *group) {
            if (!row.isAdded) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

std::optional<SearchLanguageChooserList::Row>
SearchLanguageChooserList::movedSelection(const std::optional<Row> &selection, int delta) const {
    const auto rows = selectableRows();
    if (rows.empty()) {
        return selection;
    }
    // No selection and a selection that is no longer listed both end up as rows.end(), and so
    // restart at the first row.
    const auto current = selection ? std::find(rows.begin(), rows.end(), *selection) : rows.end();
    if (current == rows.end()) {
        return rows.front();
    }
    // Signed arithmetic lets a step up from index 0 reach -1 before clamping. With three rows,
    // index 2 and delta 1 give 3, clamped back to 2.
    const auto index = static_cast<long>(current - rows.begin()) + delta;
    const auto clamped = std::clamp(index, 0L, static_cast<long>(rows.size()) - 1);
    return rows[static_cast<std::size_t>(clamped)];
}

// The lookup rejects a stale selection: if its language has been added since, the listed row has
// isAdded set and no longer equals it.
bool SearchLanguageChooserList::canCommit(const std::optional<Row> &selection) const {
    return selection && !selection->isAdded &&
           (contains(suggested_, *selection) || contains(all_, *selection));
}

} // namespace tavlo
