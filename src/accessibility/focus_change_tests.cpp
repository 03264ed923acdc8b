/*
 * Stateless rules that judge from focus reads whether the focus moved away and how firmly. Known
 * identities are compared first, and role and value serve where identities do not settle the
 * matter. classifyFocusDeparture then sorts a departure into a final or a provisional one by what
 * the new element accepts.
 */
#include "accessibility/focus_change_tests.h"

#include "accessibility/text_input_eligibility.h"

namespace tavlo {

bool hasSameRoleAndValue(const AccessibilityElement &a, const AccessibilityElement &b) {
    const auto roleA = a.role();
    const auto roleB = b.role();
    const auto valueA = a.value();
    const auto valueB = b.value();
    return roleA == roleB && valueA == valueB;
}

bool isEditableElement(const AccessibilityElement &element) {
    return evaluateTextInputEligibility(element) == TextInputEligibility::editable;
}

bool focusDiffersFromObservation(const FocusObservation &observation, const AccessibilityElementRef &previous,
                                 const AccessibilityElementRef &current,
                                 const std::optional<FocusedElementIdentity> &identity) {
    if (!observation.isObserved) {
        return false;
    }
    if (!observation.identity) {
        if (identity) {
            return true;
        }
        // Without both elements there is nothing to compare, which counts as no change.
        return previous && current && !hasSameRoleAndValue(*previous, *current);
    }
    return !identity || !(*identity == *observation.identity);
}

bool focusLeftOrigin(const std::optional<FocusedElementIdentity> &originIdentity, const AccessibilityElementRef &previous,
                     const AccessibilityElementRef &current, const std::optional<FocusedElementIdentity> &identity) {
    // With a known origin, a focus that has no identity now counts as left, before the elements
    // are looked at.
    if (originIdentity && (!identity || !(*identity == *originIdentity))) {
        return true;
    }
    if (!previous || !current) {
        return false;
    }
    // The periodic poll reports the element the user is typing into: its value moves between two reads.
    if (sameElement(previous, current)) {
        return false;
    }
    // From here on only an editable field can be left, so a previous element that takes no text
    // ends the test.
    if (!isEditableElement(*previous)) {
        return false;
    }
    if (!isEditableElement(*current)) {
        return true;
    }
    return !hasSameRoleAndValue(*previous, *current);
}

FocusDeparture classifyFocusDeparture(bool leftOrigin,
                                      std::optional<TextInputEligibility> current) {
    if (!leftOrigin) {
        return FocusDeparture::stays;
    }
    // An absent eligibility equals neither value, so a focus that cannot be read settles.
    if (current == TextInputEligibility::editable || current == TextInputEligibility::secure) {
        return FocusDeparture::leaves;
    }
    return FocusDeparture::settles;
}

} // namespace tavlo
