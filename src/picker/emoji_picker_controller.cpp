/*
 * Drives one showing of the picker: a query becomes strip results and browser sections, and a
 * choice becomes an insertion, a copy or an action menu step. What is on screen lives in `state_`,
 * which the methods read back to learn the query, the focus and the open menu. Insertions and
 * copies finish later through callbacks that hold `liveness_` weakly and compare `generation_`
 * with the number captured at the start; `end()` advances that number, so a late callback can tell
 * that the showing is over. End actions run last, because they may release the controller.
 */
#include "picker/emoji_picker_controller.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "debug_log/debug_log.h"
#include "debug_log/diagnostic_field_code.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "foundation/text.h"
#include "personal/emoji_catalog_order.h"
#include "personal/emoji_customization.h"
#include "personal/empty_search_behavior.h"
#include "personal/skin_tone_preference.h"
#include "picker/pasteboard_writing.h"

namespace tavlo {

namespace {

// How many results the "top" field of a search event covers.
constexpr std::size_t kLoggedTopResults = 5;

// The tier's case name, under which the diagnostic code table keys its code.
[[nodiscard]] std::string_view tierName(SearchTier tier) {
    switch (tier) {
    case SearchTier::customAliasExact:
        return "customAliasExact";
    case SearchTier::shortcodeExact:
        return "shortcodeExact";
    case SearchTier::tagExactInSubgroup:
        return "tagExactInSubgroup";
    case SearchTier::tagExact:
        return "tagExact";
    case SearchTier::customAliasPrefix:
        return "customAliasPrefix";
    case SearchTier::shortcodePrefix:
        return "shortcodePrefix";
    case SearchTier::letterTag:
        return "letterTag";
    case SearchTier::shortcodeWordStart:
        return "shortcodeWordStart";
    case SearchTier::tagWordStart:
        return "tagWordStart";
    case SearchTier::label:
        return "label";
    case SearchTier::keyword:
        return "keyword";
    case SearchTier::joinedTerm:
        return "joinedTerm";
    case SearchTier::joinedWords:
        return "joinedWords";
    case SearchTier::joinedKeyword:
        return "joinedKeyword";
    case SearchTier::fuzzy:
        return "fuzzy";
    case SearchTier::suggestion:
        return "suggestion";
    }
    return "suggestion";
}

// Gives one code per result, in result order, so the field also shows how the tiers were ranked. A
// tier name without a code in the table is logged as `M0` rather than dropped, which keeps the
// positions aligned with the results.
[[nodiscard]] std::string tierSummary(const std::vector<SearchResult> &results) {
    std::vector<DiagnosticFieldCode> codes;
    codes.reserve(results.size());
    for (const auto &result : results) {
        codes.push_back(
            diagnosticCodeForSearchTier(tierName(result.tier)).value_or(DiagnosticFieldCode::M0));
    }
    return tiersFieldValue(codes);
}

// The browser lists empty-query emoji as results of no particular match.
[[nodiscard]] SearchResult placeholderResult(Emoji emoji) {
    return SearchResult(std::move(emoji), 1.0, SearchTier::suggestion,
                        SearchBand::ofTier(SearchTier::suggestion));
}

} // namespace

// `services_` is declared before `state_`, so it is already initialized when the state takes its
// main queue from it. Keep that member order.
EmojiPickerController::EmojiPickerController(Services services, ReplacementTarget target,
                                             std::optional<std::string> analyticsID,
                                             EmojiPickerState::RevealDelays revealDelays)
    : services_(std::move(services)),
      state_(std::make_unique<EmojiPickerState>(services_.mainQueue, revealDelays)),
      target_(std::move(target)), analyticsID_(std::move(analyticsID)) {
    // `post` checks the ID as well, but its argument is built first, so this test is what guards
    // the dereference.
    if (analyticsID_) {
        post(UsageAnalyticsAction::PickerOpened{*analyticsID_});
    }
}

// Destroying the controller drops the one strong reference to `liveness_`, which makes the weak
// pointers in pending callbacks expire.
EmojiPickerController::~EmojiPickerController() = default;

bool EmojiPickerController::isAvailable(const Emoji &emoji) const {
    return services_.availability().isAvailable(emoji.unicode);
}

// The single gate for analytics: without an ID or a poster nothing is sent. Callers may therefore
// write `analyticsID_.value_or("")`, since the empty fallback never leaves this method.
void EmojiPickerController::post(UsageAnalyticsAction::Case action) const {
    if (analyticsID_ && services_.onUsageAnalytics) {
        services_.onUsageAnalytics(UsageAnalyticsAction{std::move(action)});
    }
}

// ---------------------------------------------------------------------------------------------
// Session, search and sections

std::vector<SearchResult> EmojiPickerController::availableResults(std::string_view query,
                                                                  int limit) const {
    // The limit applies before the availability filter, so fewer results than asked for can come
    // back: 30 matches of which 4 cannot be drawn leave 26.
    auto results = services_.search(query, limit);
    const auto &availability = services_.availability();
    std::erase_if(results, [&](const SearchResult &result) {
        return !availability.isAvailable(result.emoji.unicode);
    });
    return results;
}

void EmojiPickerController::search(std::string_view query) {
    // The logged time covers the engine and the availability filter, but not the state update or
    // the building of browser sections.
    const auto started = services_.clock.uptime();
    auto results = availableResults(query, kSearchLimit);
    const auto elapsed =
        std::chrono::duration<double, std::milli>(services_.clock.uptime() - started);
    logSearch(query, results, elapsed.count());

    state_->setSuggestions(std::move(results), std::string(query));
    if (state_->isExpanded().value()) {
        state_->setExpandedSections(expandedSections(query), true);
    }
    // The displayed count is read after the updates above, so the event describes this query and
    // not the one before it.
    post(UsageAnalyticsAction::Search{analyticsID_.value_or(""), !query.empty(),
                                      state_->displayedResultCount() > 0});
}

// Collects candidates from the search or, for an empty query, from the catalogue, then deals them
// out by category in the order they arrive. A favorite can appear twice, once in the favorites
// section and once in its category. Changes no state, so `search`, `expand` and the quiet refresh
// can all call it.
std::vector<ExpandedEmojiSection>
EmojiPickerController::expandedSections(std::string_view query) const {
    const auto &availability = services_.availability();
    const auto &catalogue = services_.catalogue();
    const auto isAvailableEmoji = [&](const Emoji &emoji) {
        return availability.isAvailable(emoji.unicode);
    };

    // The browser copies the whole catalogue at most once: it is rebuilt on every query while
    // expanded.
    std::vector<SearchResult> candidates;
    if (!query.empty()) {
        // Every match belongs in some section, so the browser asks for as many as could be shown.
        const auto availableCount =
            std::count_if(catalogue.begin(), catalogue.end(), isAvailableEmoji);
        // The strip's limit acts as a floor here: 1200 drawable emoji ask for 1200 results, while
        // 12 still ask for 30.
        candidates =
            services_.search(query, std::max(static_cast<int>(availableCount), kSearchLimit));
    } else {
        std::vector<Emoji> visible;
        visible.reserve(catalogue.size());
        std::copy_if(catalogue.begin(), catalogue.end(), std::back_inserter(visible),
                     isAvailableEmoji);
        // The filter is optional, and calling an empty `std::function` would throw.
        if (services_.visibleEmojis) {
            visible = services_.visibleEmojis(std::move(visible));
        }
        // Sorting comes after the filter, so the order in which the filter returns its emoji does
        // not matter.
        sortEmojisByCatalogOrder(visible);
        candidates.reserve(visible.size());
        for (auto &emoji : visible) {
            candidates.push_back(placeholderResult(std::move(emoji)));
        }
    }

    std::vector<Emoji> favorites = services_.favorites();
    std::erase_if(favorites, [&](const Emoji &emoji) { return !isAvailableEmoji(emoji); });
    std::unordered_set<std::string> favoriteIDs;
    // The IDs are collected before the favorites themselves are moved into `favoriteResults`
    // below.
    for (const auto &favorite : favorites) {
        favoriteIDs.insert(favorite.id);
    }

    std::vector<SearchResult> favoriteResults;
    if (query.empty()) {
        // Favorites are the user's own choice: no visibility filter applies to them.
        for (auto &favorite : favorites) {
            favoriteResults.push_back(placeholderResult(std::move(favorite)));
        }
    }
    std::array<std::vector<SearchResult>, kAllEmojiCategories.size()> byCategory;
    std::unordered_set<std::string> seen;
    for (auto &candidate : candidates) {
        // Search candidates come straight from the engine, so availability is tested here. The
        // test order matters little for the outcome, but `insert` both asks and records: a second
        // candidate with the same ID is skipped, and the first, better placed one stays.
        if (!isAvailableEmoji(candidate.emoji) || !seen.insert(candidate.emoji.id).second) {
            continue;
        }
        if (!query.empty() && favoriteIDs.contains(candidate.emoji.id)) {
            favoriteResults.push_back(candidate); // shown again in favorites, in result order
        }
        const auto category = emojiCategoryOf(candidate.emoji);
        // The category's position in `kAllEmojiCategories` selects its bucket. That array has to
        // contain every category `emojiCategoryOf` can return, because a category not found would
        // yield an index one past the last bucket.
        const auto index = static_cast<std::size_t>(
            std::find(kAllEmojiCategories.begin(), kAllEmojiCategories.end(), category) -
            kAllEmojiCategories.begin());
        // The move must stay after the copy into favorites above, which still needs the whole
        // candidate.
        byCategory[index].push_back(std::move(candidate));
    }

    std::vector<ExpandedEmojiSection> sections;
    // Favorites come first, then the categories in array order. Sections without results are left
    // out, so a query with no match yields an empty list.
    if (!favoriteResults.empty()) {
        sections.push_back(ExpandedEmojiSection{ExpandedEmojiSection::ID::favorites(),
                                                std::move(favoriteResults)});
    }
    for (std::size_t index = 0; index < kAllEmojiCategories.size(); ++index) {
        if (!byCategory[index].empty()) {
            sections.push_back(
                ExpandedEmojiSection{ExpandedEmojiSection::ID::category(kAllEmojiCategories[index]),
                                     std::move(byCategory[index])});
        }
    }
    return sections;
}

void EmojiPickerController::expand() {
    // The sections are built for the text already in the state, so the browser opens on the same
    // query the strip is showing.
    state_->expand(expandedSections(state_->filterText().value()), kBrowserColumns);
    post(UsageAnalyticsAction::Feature{analyticsID_.value_or(""),
                                       AnalyticsFeature::expandedBrowser});
}

void EmojiPickerController::logSearch(std::string_view query,
                                      const std::vector<SearchResult> &results,
                                      double milliseconds) const {
    std::string top;
    // With 23 results the first five emoji are joined without a separator; with three results all
    // three are.
    for (std::size_t index = 0; index < results.size() && index < kLoggedTopResults; ++index) {
        top += results[index].emoji.unicode;
    }
    // The query's length is counted in graphemes, so an accented letter typed as two code points
    // counts once. The query text and the top emoji go in a second group, apart from the counts
    // and timing.
    services_.debugLog.record("search", DebugEvent::Level::info,
                              {{"queryLen", std::to_string(graphemeCount(query))},
                               {"results", std::to_string(results.size())},
                               {"tiers", tierSummary(results)},
                               {"ms", debugDecimalDescription(milliseconds, 1)}},
                              {{"query", std::string(query)}, {"top", top}});
}

// Repeated calls do nothing, so the closing event is posted at most once and carries the end kind
// recorded so far. A kind recorded after this call no longer reaches analytics.
void EmojiPickerController::end() {
    if (hasEnded_) {
        return;
    }
    hasEnded_ = true;
    post(UsageAnalyticsAction::PickerClosed{analyticsID_.value_or(""), analyticsEnd_});
    // Advanced before the cancellation, so that an insertion callback run by it already sees a
    // different number and returns without posting or calling its end action.
    ++generation_;
    services_.insertion.cancelQueuedInsertions();
    previouslySelectedEmoji_.reset();
}

void EmojiPickerController::recordPickerEnd(AnalyticsPickerEnd end) {
    if (analyticsEnd_ == AnalyticsPickerEnd::other) {
        analyticsEnd_ = end;
    }
}

// ---------------------------------------------------------------------------------------------
// Insertion and copy

void EmojiPickerController::insert(const Emoji &emoji, bool keepOpen, bool viaKeyboard,
                                   EndAction endAction, EndAction notInserted) {
    if (hasEnded_) {
        return; // the window is already hiding; nothing may reach the other application now
    }
    // Nothing was attempted, so no selection event is posted, yet both callbacks still run and the
    // session closes as it does after a failed insertion.
    if (!isAvailable(emoji)) {
        if (notInserted) {
            notInserted();
        }
        endAction();
        return;
    }
    // Features are gathered before the insertion starts, while the state still shows the focus,
    // query and results the choice was made from.
    auto features = selectionFeatures(emoji, viaKeyboard, keepOpen);
    // The choice is recorded at once and not on completion, so a second choice made while this one
    // is pending already counts as a later one. The old value travels with the callback in case
    // the insertion fails.
    auto previous = std::exchange(previouslySelectedEmoji_, emoji);
    const auto isFirst = !previous.has_value();

    auto completion = [weak = std::weak_ptr<Liveness>(liveness_), this, generation = generation_,
                       features = std::move(features), keepOpen, previous = std::move(previous),
                       endAction = std::move(endAction),
                       notInserted = std::move(notInserted)](bool succeeded) {
        // The weak pointer is tested first because `generation_` is read through `this`, which is
        // valid only while the controller exists.
        if (weak.expired() || generation_ != generation) {
            return;
        }
        post(
            UsageAnalyticsAction::Selection{analyticsID_.value_or(""), succeeded, false, features});
        // Only a successful insertion keeps the picker open. A failed one falls through to the end
        // action even when `keepOpen` is set.
        if (succeeded && keepOpen) {
            return;
        }
        if (succeeded) {
            if (analyticsID_) {
                // Assigned directly and not through `recordPickerEnd`, so a finished selection
                // replaces a kind recorded earlier. It has to be set before the end action, since
                // a closing event posted from there reports it.
                analyticsEnd_ = AnalyticsPickerEnd::selectionFinished;
            }
        } else {
            // Puts the earlier choice back. After a failed first choice this is empty again, so
            // the trigger text still counts as not replaced.
            previouslySelectedEmoji_ = previous;
            if (notInserted) {
                notInserted();
            }
        }
        // Last: the end action hides the window, which may release this controller.
        endAction();
    };

    // The first choice replaces the typed trigger and query; later ones (Shift kept the picker
    // open) go at the caret, where the previous emoji already stands.
    std::optional<std::string> query;
    // A first choice passes the query even when it is empty, while a later one passes no query at
    // all, so the two cases stay distinct for the insertion service.
    if (isFirst) {
        query = state_->filterText().value();
    }
    const auto evidence = isFirst ? target_.evidence : TriggerTextEvidence::accessibility;
    // Nothing may touch members after this call: a completion run at once may release the
    // controller.
    services_.insertion.insert(&emoji, std::move(query), target_.application, target_.element,
                               evidence, std::move(completion));
}

// Works in two steps: this call checks the emoji and captures everything the copy needs, and a
// task on the main queue writes the clipboard. A true answer means the task was queued, not that
// the text is already there.
bool EmojiPickerController::copyFocusedEmoji(SkinTonePreference skinTone, EndAction completion) {
    const auto emoji = state_->focusedEmoji();
    if (!emoji || hasEnded_) {
        return false;
    }
    // A copy passes no input kind, so neither the keyboard nor the pointer feature is reported for
    // it.
    auto features = selectionFeatures(*emoji, std::nullopt, false);
    features.insert(AnalyticsFeature::copy);
    if (!isAvailable(*emoji)) {
        return false;
    }
    auto text = emoji->unicodeFor(skinTone);
    const auto &availability = services_.availability();
    // `isAvailable` looked at the base text only, so the toned text needs its own test. When there
    // is no list of supported strings, the toned text is kept unchecked.
    if (availability.supportedStrings && !availability.supportedStrings->contains(text)) {
        text = emoji->unicode;
    }
    // Read now together with the query and generation, so the queued task acts on the showing as
    // it was when the copy was asked for.
    const auto isFirst = !previouslySelectedEmoji_.has_value();
    auto query = state_->filterText().value();

    services_.mainQueue.post([weak = std::weak_ptr<Liveness>(liveness_), this,
                              generation = generation_, text = std::move(text), isFirst,
                              query = std::move(query), features = std::move(features),
                              completion = std::move(completion)]() mutable {
        if (weak.expired()) {
            return;
        }
        // Written before the generation test on purpose of order: a copy requested just before
        // `end()` still reaches the clipboard, and only the text removal is dropped.
        services_.pasteboard.copyToPasteboard(text);
        if (generation_ != generation) {
            // The showing ended meanwhile: its queued insertions were cancelled, and a removal
            // asked for now could delete text the user typed since.
            return;
        }
        // An earlier insertion has already replaced the trigger text, so there is nothing to
        // remove and the copy is finished here.
        if (!isFirst) {
            finishCopy(true, features, completion);
            return;
        }
        // The copied emoji replaces nothing, so the typed trigger text is only removed.
        auto removed = [weak, this, generation, features,
                        completion = std::move(completion)](bool succeeded) {
            if (weak.expired() || generation_ != generation) {
                return;
            }
            finishCopy(succeeded, features, completion);
        };
        // The null emoji asks for removal alone; the query tells which typed text has to go.
        services_.insertion.insert(nullptr, std::move(query), target_.application, target_.element,
                                   target_.evidence, std::move(removed));
    });
    return true;
}

// Repeats the conditions under which `copyFocusedEmoji` returns true. Change both together, or the
// shortcut would be claimed for a copy that does not start.
bool EmojiPickerController::canCopyFocusedEmoji() const {
    const auto emoji = state_->focusedEmoji();
    return emoji && !hasEnded_ && isAvailable(*emoji);
}

// `succeeded` affects the event and the end kind only; the completion runs either way. Without an
// analytics ID the end kind stays as it was.
void EmojiPickerController::finishCopy(bool succeeded, const std::set<AnalyticsFeature> &features,
                                       const EndAction &completion) {
    post(UsageAnalyticsAction::Selection{analyticsID_.value_or(""), succeeded, true, features});
    if (succeeded && analyticsID_) {
        analyticsEnd_ = AnalyticsPickerEnd::selectionFinished;
    }
    // Copy first: the completion closes the picker and may release this controller.
    const auto finish = completion;
    finish();
}

// ---------------------------------------------------------------------------------------------
// Action menu

bool EmojiPickerController::openEmojiMenu(std::optional<EmojiPickerState::Cell> cell,
                                          bool highlightingFirstRow) {
    // A call without a cell means the focused one, and with no focus either the menu stays closed.
    if (!cell) {
        cell = state_->focusedCell().value();
    }
    if (!cell) {
        return false;
    }
    const auto cells = state_->visibleCells();
    // The cell may be out of date by now, so it must still be among the visible ones. The match
    // includes the section: an emoji shown only in its category does not satisfy a favorites cell.
    if (std::find(cells.begin(), cells.end(), *cell) == cells.end()) {
        return false;
    }
    const auto *result = state_->firstDisplayedResult(cell->emojiID);
    if (result == nullptr) {
        return false;
    }
    post(UsageAnalyticsAction::Feature{analyticsID_.value_or(""), AnalyticsFeature::emojiMenu});

    // The menu gets its own copy of the emoji and a snapshot of the facts, so it does not depend
    // on the result pointer once the state changes.
    EmojiMenu menu;
    menu.cell = *cell;
    menu.emoji = result->emoji;
    menu.facts = services_.customization.facts(menu.emoji);
    menu.page = EmojiMenu::Page::actions();
    if (highlightingFirstRow) {
        // Must agree with the condition in `EmojiMenu::rows`. With favorites full and the emoji
        // not among them, the first row is `alias`, and highlighting `favorite` would point at a
        // row that is not listed.
        menu.highlightedRow = menu.facts.isFavorite || menu.facts.canAddFavorite
                                  ? EmojiMenu::Row::favorite
                                  : EmojiMenu::Row::alias;
    }
    state_->showEmojiMenu(std::move(menu));
    return true;
}

std::optional<EmojiPickerController::MenuRequest>
EmojiPickerController::handleEmojiMenuKey(NavigationKey key) {
    // This is a copy, so a change to the page or highlight takes effect only once it is handed
    // back through `setEmojiMenu`.
    auto menu = state_->emojiMenu().value();
    if (!menu) {
        return std::nullopt;
    }
    switch (key) {
    case NavigationKey::downArrow:
    case NavigationKey::upArrow:
        menu->moveHighlight(key == NavigationKey::downArrow ? 1 : -1);
        state_->setEmojiMenu(std::move(menu));
        return std::nullopt;
    case NavigationKey::enter:
    case NavigationKey::returnKey:
        // Enter with nothing highlighted closes the menu instead of picking a row for the user.
        if (!menu->highlightedRow) {
            state_->setEmojiMenu(std::nullopt);
            return std::nullopt;
        }
        return activateEmojiMenuRow(*menu->highlightedRow);
    case NavigationKey::escape:
        // Escape goes back one level: from a confirmation to the actions page with the asked-for
        // row highlighted, and from the actions page out of the menu.
        if (const auto confirmed = menu->page.confirmedRow()) {
            menu->page = EmojiMenu::Page::actions();
            menu->highlightedRow = confirmed;
            state_->setEmojiMenu(std::move(menu));
        } else {
            state_->setEmojiMenu(std::nullopt);
        }
        return std::nullopt;
    // Sideways arrows have no meaning in a vertical list; the menu stays open and unchanged.
    case NavigationKey::leftArrow:
    case NavigationKey::rightArrow:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<EmojiPickerController::MenuRequest>
EmojiPickerController::activateEmojiMenuRow(EmojiMenu::Row row) {
    using Row = EmojiMenu::Row;
    auto menu = state_->emojiMenu().value();
    if (!menu) {
        return std::nullopt;
    }
    // Held separately from the page, because `cancel` resets the page first and then needs this
    // row for the highlight.
    const auto confirmed = menu->page.confirmedRow();
    // The page's rows without the favorite condition: activating a row the menu hides does nothing
    // below rather than here.
    const bool onPage = confirmed ? (row == Row::cancel || row == Row::confirm)
                                  : (row == Row::favorite || row == Row::alias ||
                                     row == Row::hide || row == Row::copy);
    if (!onPage) {
        return std::nullopt;
    }
    const auto emoji = menu->emoji;
    const auto cell = menu->cell;
    // The order matters: the menu closes, the customization changes, and only then are the lists
    // rebuilt, so that they are read after the change.
    const auto closeAndRefresh = [&](auto &&change) {
        state_->setEmojiMenu(std::nullopt);
        change();
        refreshAfterCustomization(cell.sectionID, cell.emojiID);
    };

    switch (row) {
    case Row::favorite:
        // Removing a favorite asks first and highlights `cancel`, so pressing Enter twice in a row
        // leaves the favorite in place. Adding one happens at once. When neither is possible the
        // menu stays as it is.
        if (menu->facts.isFavorite) {
            menu->page = EmojiMenu::Page::confirming(Row::favorite);
            menu->highlightedRow = Row::cancel;
            state_->setEmojiMenu(std::move(menu));
        } else if (menu->facts.canAddFavorite) {
            closeAndRefresh([&] { services_.customization.toggleFavorite(emoji); });
        }
        return std::nullopt;
    case Row::alias:
        // The menu closes here, and the returned request leaves the alias work to the caller.
        state_->setEmojiMenu(std::nullopt);
        return MenuRequest::createAlias(emoji);
    case Row::hide:
        // An emoji with no customization is hidden at once. A favorite, or an emoji with, say, two
        // aliases, goes to the confirmation page first.
        if (!menu->facts.isFavorite && menu->facts.aliasCount < 1) {
            closeAndRefresh([&] { services_.customization.hide(emoji); });
        } else {
            menu->page = EmojiMenu::Page::confirming(Row::hide);
            menu->highlightedRow = Row::cancel;
            state_->setEmojiMenu(std::move(menu));
        }
        return std::nullopt;
    case Row::copy:
        state_->setEmojiMenu(std::nullopt);
        return MenuRequest::copy();
    case Row::confirm:
        // The confirmed row decides which change is carried out; `confirm` itself carries no
        // meaning of its own.
        if (confirmed == Row::hide) {
            closeAndRefresh([&] { services_.customization.hide(emoji); });
        } else if (confirmed == Row::favorite) {
            closeAndRefresh([&] { services_.customization.toggleFavorite(emoji); });
        }
        return std::nullopt;
    case Row::cancel:
        menu->page = EmojiMenu::Page::actions();
        // Returns the highlight to the row that opened the confirmation, the same place Escape
        // leads to.
        menu->highlightedRow = confirmed;
        state_->setEmojiMenu(std::move(menu));
        return std::nullopt;
    }
    return std::nullopt;
}

void EmojiPickerController::refreshAfterCustomization(
    const std::optional<ExpandedEmojiSection::ID> &sectionID, const std::string &emojiID) {
    const EmojiPickerState::Cell cell{sectionID, emojiID};
    // The neighbor is looked up while the old lists are still in place; after the refresh the cell
    // may be gone and would have no neighbors.
    const auto neighbor = state_->neighborCell(cell);
    // A copy and not a reference, because the call below updates the state that owns this text.
    const auto query = state_->filterText().value();
    // A quiet refresh: no search event and no search action.
    state_->setSuggestions(availableResults(query, kSearchLimit), query);
    if (state_->isExpanded().value()) {
        // Passes false where `search` passes true, since the query has not changed here.
        state_->setExpandedSections(expandedSections(query), false);
    }
    const auto cells = state_->visibleCells();
    const auto isVisible = [&](const EmojiPickerState::Cell &candidate) {
        return std::find(cells.begin(), cells.end(), candidate) != cells.end();
    };
    // Focus stays on the same cell if it survived, for example after adding a favorite from its
    // category. Otherwise it goes to the old neighbor.
    if (isVisible(cell)) {
        state_->focus(cell.emojiID, cell.sectionID);
    } else if (neighbor) {
        if (isVisible(*neighbor)) {
            state_->focus(neighbor->emojiID, neighbor->sectionID);
        } else {
            // The neighbor's cell is gone as well, so only its emoji is named and no section is
            // given. With no neighbor at all, the focus is left as the refresh set it.
            state_->focus(neighbor->emojiID, std::nullopt);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Analytics

std::set<AnalyticsFeature> EmojiPickerController::selectionFeatures(const Emoji &emoji,
                                                                    std::optional<bool> viaKeyboard,
                                                                    bool keepOpen) const {
    std::set<AnalyticsFeature> features;
    if (viaKeyboard) {
        features.insert(*viaKeyboard ? AnalyticsFeature::keyboardSelection
                                     : AnalyticsFeature::pointerSelection);
    }
    if (keepOpen) {
        features.insert(AnalyticsFeature::keepOpen);
    }
    const bool expanded = state_->isExpanded().value();
    if (expanded) {
        features.insert(AnalyticsFeature::expandedSelection);
    }
    const auto &focused = state_->focusedCell().value();
    // The emoji alone is not enough, as it may be shown in two sections: the favorites feature
    // needs the focus to be on its favorites cell.
    if (focused && focused->emojiID == emoji.id && focused->sectionID &&
        focused->sectionID->isFavorites()) {
        features.insert(AnalyticsFeature::favoritesSelection);
    }
    const auto *result = state_->firstDisplayedResult(emoji.id);
    // An emoji that is not displayed has no match details, so only the features found so far are
    // reported.
    if (result == nullptr) {
        return features;
    }
    const auto &query = state_->filterText().value();
    if (!query.empty() && result->matchedLanguage) {
        features.insert(AnalyticsFeature::otherLanguageSelection);
    }
    // An alias match needs a typed query, while the suggestion source counts only for the
    // collapsed strip with an empty query, so at most one of the two branches adds a feature.
    if (!query.empty() && (result->tier == SearchTier::customAliasExact ||
                           result->tier == SearchTier::customAliasPrefix)) {
        features.insert(AnalyticsFeature::customAliasSelection);
    } else if (!expanded && query.empty() && result->suggestionSource) {
        switch (*result->suggestionSource) {
        case EmptySearchBehavior::favorites:
            features.insert(AnalyticsFeature::favoritesSelection);
            break;
        case EmptySearchBehavior::frequentlyUsed:
            features.insert(AnalyticsFeature::frequentlyUsedSelection);
            break;
        case EmptySearchBehavior::popular:
            features.insert(AnalyticsFeature::popularSelection);
            break;
        case EmptySearchBehavior::hidePicker:
            break;
        }
    }
    return features;
}

} // namespace tavlo
