#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/expected.h"
#include "search_text/prepared_query.h"

namespace tavlo {

class DebugLog;

// Curated corrections to the search vocabulary from one override file: keywords to add to or remove
// from an emoji (keyed by the emoji's characters without variation selectors), and queries that
// expand into another query, by exact search key or by repeated-syllable pattern. Immutable once
// built; any thread. Every load failure gives empty overrides.
struct SearchOverrides {
    using KeywordLists = std::map<std::string, std::vector<std::string>>;

    // As decoded.
    KeywordLists add;
    KeywordLists remove;
    std::map<std::string, std::string> expand;
    // Derived once so each lookup is one hash access on a normalised key.
    std::unordered_map<std::string, std::vector<std::string>> addedByEmoji;          // lower-cased
    std::unordered_map<std::string, std::unordered_set<std::string>> removedByEmoji; // lower-cased
    std::unordered_map<std::string, std::string> expandByKey;     // search key -> expansion
    std::unordered_map<std::string, std::string> expandByPattern; // unambiguous patterns only

    [[nodiscard]] static SearchOverrides make(KeywordLists add, KeywordLists remove,
                                              std::map<std::string, std::string> expand);
    [[nodiscard]] static const SearchOverrides &empty();
    // The error text describes what did not decode.
    [[nodiscard]] static Expected<SearchOverrides, std::string> decode(std::string_view json);

    // "search-overrides-en.json"; records "data.overridesMissing" or "data.overridesUnreadable".
    [[nodiscard]] static SearchOverrides
    load(const std::optional<std::filesystem::path> &resourceDirectory, DebugLog &log);
    // "search-overrides-<code>.json" for a known search language only, so a code never becomes an
    // arbitrary path. A missing file is normal and records nothing.
    [[nodiscard]] static SearchOverrides
    loadLanguage(std::string_view code,
                 const std::optional<std::filesystem::path> &resourceDirectory, DebugLog &log);

    // The expansion of a query, never one with the query's own search key. With `completing`, a
    // single expansion of the keys one character longer than the query also counts.
    [[nodiscard]] std::optional<std::string> expansion(std::string_view query,
                                                       bool completing) const;
    [[nodiscard]] std::optional<std::string> expansion(const PreparedQuery &query,
                                                       bool completing) const;

    [[nodiscard]] bool isEmpty() const { return add.empty() && remove.empty() && expand.empty(); }
};

// Removes U+FE0E and U+FE0F: the key for emoji texts in popularity, keyword and override tables.
[[nodiscard]] std::string strippingVariationSelectors(std::string_view text);
// The search key of every element (two elements may give the same key).
[[nodiscard]] std::vector<std::string> searchKeys(const std::unordered_set<std::string> &texts);

} // namespace tavlo
