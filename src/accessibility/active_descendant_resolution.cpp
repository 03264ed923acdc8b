/*
 * Decides whether the caret stays in another field while a popup entry has the focus. When the
 * caret holder differs from the focused element, the two must be tied together: the holder, or its
 * highest editable ancestor, has to be expanded and own an ancestor of the focus, or be the focus
 * itself. Elements reached on the way get their timeout before they are questioned.
 */
#include "accessibility/active_descendant_resolution.h"

#include <vector>

namespace tavlo {

namespace {

constexpr int kMaximumAncestors = 8;

struct ExpandedOwner {
    AccessibilityElementRef owner;
    std::vector<AccessibilityElementRef> owned;
};

std::optional<ExpandedOwner> expandedOwner(const AccessibilityElementRef &holder) {
    std::vector<AccessibilityElementRef> candidates{holder};
    if (auto highest = holder->highestEditableAncestor(); highest && !sameElement(highest, holder)) {
        highest->setMessagingTimeout(kDefaultMessagingTimeout);
        candidates.push_back(std::move(highest));
    }
    for (const auto &candidate : candidates) {
        if (!candidate->isExpanded()) {
            continue;
        }
        auto owned = candidate->ownedElements();
        // Being expanded is not enough: a candidate that owns nothing gives way to the next one.
        if (!owned.empty()) {
            return ExpandedOwner{candidate, std::move(owned)};
        }
    }
    return std::nullopt;
}

} // namespace

ActiveDescendantResolution ActiveDescendantResolution::resolve(const AccessibilityElementRef &focused) {
    if (!focused) {
        return {Kind::caretHolder, nullptr};
    }
    auto holder = focused->caretHolder();
    // With no holder, or the focus as its own holder, there is no other field to look for.
    if (!holder || sameElement(holder, focused)) {
        return {Kind::caretHolder, nullptr};
    }
    holder->setMessagingTimeout(kDefaultMessagingTimeout);
    const auto owner = expandedOwner(holder);
    if (!owner) {
        return {Kind::elsewhere, nullptr};
    }
    if (sameElement(owner->owner, focused)) {
        return {Kind::suggestion, holder};
    }
    auto ancestor = focused->parent();
    for (int level = 0; level < kMaximumAncestors; ++level) {
        if (!ancestor) {
            return {Kind::elsewhere, nullptr};
        }
        ancestor->setMessagingTimeout(kDefaultMessagingTimeout);
        for (const auto &owned : owner->owned) {
            if (sameElement(owned, ancestor)) {
                return {Kind::suggestion, holder};
            }
        }
        // Levels 0 to 7 are compared; the eighth ancestor's parent is not fetched, as nothing
        // would look at it.
        if (level + 1 < kMaximumAncestors) {
            ancestor = ancestor->parent();
        }
    }
    return {Kind::elsewhere, nullptr};
}

} // namespace tavlo
