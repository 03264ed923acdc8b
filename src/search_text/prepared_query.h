#pragma once

#include "search_text/search_text_folding.h"

#include <string>
#include <string_view>

namespace tavlo {

// A typed query with its search key, folded once where a search begins and handed down to every
// stage (vocabulary, overrides, word forms, aliases, learned choices), so no stage folds it again.
// Plain value; any thread.
struct PreparedQuery {
    std::string text; // as typed
    std::string key;  // SearchTextFolding::searchKey(text)

    explicit PreparedQuery(std::string_view typed) : text(typed), key(SearchTextFolding::searchKey(typed)) {}
};

} // namespace tavlo
