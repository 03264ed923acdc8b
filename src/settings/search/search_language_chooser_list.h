#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/search_language.h"

namespace tavlo {

// What the language chooser lists for a typed query: the suggestions (only while nothing is typed),
// then every language whose English or native name contains the query, case- and accent-insensitive
// in the user's locale, those found at a word start first. Rows of languages already chosen stay
// listed but cannot be picked. A plain value, rebuilt from the chooser's state whenever needed. Any
// thread.
class SearchLanguageChooserList {
public:
    struct Row {
        SearchLanguage language;
        bool isSuggestion = false;
        bool isAdded = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    SearchLanguageChooserList(std::string_view query, std::span<const SearchLanguage> suggested,
                              std::span<const SearchLanguage> all,
                              const std::set<std::string> &added);

    [[nodiscard]] const std::vector<Row> &suggested() const { return suggested_; }
    [[nodiscard]] const std::vector<Row> &all() const { return all_; }
    // The row selected by default: the first one not added (among the suggestions while the query
    // is blank); none when every row is added.
    [[nodiscard]] const std::optional<Row> &topRow() const { return topRow_; }
    [[nodiscard]] bool isEmpty() const { return suggested_.empty() && all_.empty(); }
    // The suggestions, then the full list, without added rows: what the arrow keys walk.
    [[nodiscard]] std::vector<Row> selectableRows() const;

    // The selection after an arrow key (+1 down, -1 up): clamped, no wrap-around; a selection that
    // is no longer offered restarts at the first row. Nothing when no row can be picked.
    [[nodiscard]] std::optional<Row> movedSelection(const std::optional<Row> &selection,
                                                    int delta) const;
    // Whether committing `selection` adds a language: it is one of the selectable rows.
    [[nodiscard]] bool canCommit(const std::optional<Row> &selection) const;

private:
    std::vector<Row> suggested_;
    std::vector<Row> all_;
    std::optional<Row> topRow_;
};

// Whether `text` contains `query` at primary strength (case and accents ignored) in the user's
// locale. An empty query is contained in everything.
[[nodiscard]] bool localizedStandardContains(std::string_view text, std::string_view query);

} // namespace tavlo
