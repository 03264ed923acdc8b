/*
 * Keeps the state of a picker without a window. Each show stores the query, origin and evidence
 * and searches for one best emoji; a later confirm key passes these to the insertion. Hiding drops
 * the emoji, so a confirm key afterwards inserts nothing.
 */
#include "app/interim_popover_manager.h"

#include <utility>

#include "accessibility/focused_element_identity.h"
#include "catalog/search_result.h"
#include "debug_log/debug_log.h"
#include "ports/emoji_inserting.h"

namespace tavlo {

InterimPopoverManager::InterimPopoverManager(PopoverManagerInputs inputs, DebugLog &debugLog)
    : inputs_(std::move(inputs)), debugLog_(debugLog) {}

void InterimPopoverManager::show(const TriggerAnchor &, const std::string &query,
                                 const std::optional<FocusedElementIdentity> &origin,
                                 TriggerTextEvidence evidence) {
    // Show can run again for each new query, so the flag keeps the warning to one per manager.
    if (!hasLoggedStandIn_) {
        hasLoggedStandIn_ = true;
        debugLog_.record("popover.unavailable", DebugEvent::Level::warning);
    }
    query_ = query;
    origin_ = origin;
    evidence_ = evidence;
    // Cleared before the search, so a query without results cannot leave the previous query's
    // emoji to be inserted.
    bestResult_.reset();
    if (inputs_.search) {
        auto results = inputs_.search(query, 1);
        if (!results.empty()) {
            bestResult_ = std::move(results.front().emoji);
        }
    }
}

void InterimPopoverManager::hide() { bestResult_.reset(); }

bool InterimPopoverManager::handleKey(NavigationKey key, ModifierFlags) {
    if (key == NavigationKey::escape) {
        return true;
    }
    if (!isConfirmKey(key)) {
        return false;
    }
    // With no match the confirm key is still reported as handled, though nothing is inserted.
    if (!bestResult_) {
        return true;
    }
    if (onInsertionStarted_) {
        onInsertionStarted_();
    }
    const auto application = inputs_.frontmostBundleIdentifier ? inputs_.frontmostBundleIdentifier()
                                                               : std::nullopt;
    // The insertion reads the emoji before it returns; the copy here outlives the call.
    inputs_.insertion.insert(&*bestResult_, query_, application, origin_, evidence_,
                             [](bool) {});
    return true;
}

} // namespace tavlo
