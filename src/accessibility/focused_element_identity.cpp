/*
 * Builds and compares identities, testing the process number first so that elements of different
 * processes are never passed to sameElement.
 */
#include "accessibility/focused_element_identity.h"

namespace tavlo {

FocusedElementIdentity FocusedElementIdentity::make(const FocusedApplication &application,
                                                    const AccessibilityElementRef &element) {
    // A null element gets hash 0, so two identities made without an element in the same process
    // compare equal.
    return {application.processIdentifier, element ? element->identityHash() : 0, element};
}

bool operator==(const FocusedElementIdentity &a, const FocusedElementIdentity &b) {
    if (a.processIdentifier != b.processIdentifier) {
        return false;
    }
    if (a.element && b.element) {
        return sameElement(a.element, b.element);
    }
    if (!a.element && !b.element) {
        return a.elementIdentifier == b.elementIdentifier;
    }
    return false;
}

bool identitiesMatch(const std::optional<FocusedElementIdentity> &a, const std::optional<FocusedElementIdentity> &b) {
    if (!a || !b) {
        // With at least one side absent, this is true only if both are.
        return !a && !b;
    }
    return *a == *b;
}

} // namespace tavlo
