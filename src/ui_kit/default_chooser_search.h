#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "catalog/search_result.h"
#include "ui_kit/emoji_chooser_model.h"

namespace tavlo {

class CustomAliasStore;
class EmojiCatalog;
class EmojiSearchEngine;
class EmojiUsageMemory;

// The search behind every emoji chooser: one engine, made on the first search and kept, over the
// catalog and the application's own usage memory (so personal use ranks chooser results and a
// reset of it applies here too), with the default ranking weights and the custom aliases. It hides
// nothing and knows no favorites: each chooser filters for itself, and an empty query never
// reaches it. The composition root makes one and hands `function()` to the choosers. Main thread.
class DefaultChooserSearch {
public:
    DefaultChooserSearch(const EmojiCatalog &catalog, const EmojiUsageMemory &usageMemory,
                         const CustomAliasStore &aliases);
    ~DefaultChooserSearch();
    DefaultChooserSearch(const DefaultChooserSearch &) = delete;
    DefaultChooserSearch &operator=(const DefaultChooserSearch &) = delete;

    [[nodiscard]] std::vector<SearchResult> search(std::string_view query, std::size_t limit);
    // The search as a chooser takes it; valid while this object lives.
    [[nodiscard]] EmojiChooserModel::Search function();
    [[nodiscard]] bool hasEngine() const { return engine_ != nullptr; }

private:
    const EmojiCatalog &catalog_;
    const EmojiUsageMemory &usageMemory_;
    const CustomAliasStore &aliases_;
    std::unique_ptr<EmojiSearchEngine> engine_;
};

} // namespace tavlo
