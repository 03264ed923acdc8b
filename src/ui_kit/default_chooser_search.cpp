/*
 * Builds one EmojiSearchEngine on the first search and sends each later query through it, so the
 * engine's cost is paid only once a chooser really searches. function() wraps search() for the
 * choosers, and every copy of it shares that engine.
 */
#include "ui_kit/default_chooser_search.h"

#include "personal/empty_search_behavior.h"
#include "search/emoji_search_engine.h"

namespace tavlo {

DefaultChooserSearch::DefaultChooserSearch(const EmojiCatalog &catalog,
                                           const EmojiUsageMemory &usageMemory,
                                           const CustomAliasStore &aliases)
    : catalog_(catalog), usageMemory_(usageMemory), aliases_(aliases) {}

// Defined here, where the engine's full type is included: the header only declares it, and
// unique_ptr needs the complete type to delete it.
DefaultChooserSearch::~DefaultChooserSearch() = default;

std::vector<SearchResult> DefaultChooserSearch::search(std::string_view query, std::size_t limit) {
    if (!engine_) {
        EmojiSearchEngine::Providers providers;
        providers.hideCatFaceExpressions = [] { return false; };
        providers.emptySearchBehavior = [] { return EmptySearchBehavior::popular; };
        // Captures this, so the engine depends on the object staying at one address, which the
        // deleted copy operations ensure.
        providers.customAliases = [this]() -> const CustomAliasStore * { return &aliases_; };
        engine_ = std::make_unique<EmojiSearchEngine>(catalog_, usageMemory_, RankingWeights{},
                                                      std::move(providers));
    }
    return engine_->search(query, limit);
}

EmojiChooserModel::Search DefaultChooserSearch::function() {
    return [this](std::string_view query, std::size_t limit) { return search(query, limit); };
}

} // namespace tavlo
