#pragma once

#include <optional>

#include "accessibility/accessibility_element.h"
#include "accessibility/focused_element_identity.h"
#include "accessibility/text_input_eligibility.h"

namespace tavlo {

// What the trigger session knows of the current focus: the element the tracker reported (possibly
// without identity), or nothing.
struct FocusObservation {
    bool isObserved = false;
    std::optional<FocusedElementIdentity> identity;

    [[nodiscard]] static FocusObservation unobserved() { return {}; }
    [[nodiscard]] static FocusObservation observed(std::optional<FocusedElementIdentity> identity) {
        return {true, std::move(identity)};
    }
};

// Same role and same value; all four reads are made, and two missing strings are equal.
[[nodiscard]] bool hasSameRoleAndValue(const AccessibilityElement &a, const AccessibilityElement &b);
[[nodiscard]] bool isEditableElement(const AccessibilityElement &element);

// The tests by which the trigger session decides, after each focus read, whether focus moved away from
// what it observed last, and away from the element an open session started in. Main thread.
[[nodiscard]] bool focusDiffersFromObservation(const FocusObservation &observation,
                                               const AccessibilityElementRef &previous,
                                               const AccessibilityElementRef &current,
                                               const std::optional<FocusedElementIdentity> &identity);
// An editable field replaced by another editable field of a different role or value counts as left,
// even under an equal identity; the same element read twice has not left, whatever its value reads
// in between (the user is typing into it).
[[nodiscard]] bool focusLeftOrigin(const std::optional<FocusedElementIdentity> &originIdentity,
                                   const AccessibilityElementRef &previous, const AccessibilityElementRef &current,
                                   const std::optional<FocusedElementIdentity> &identity);

// What a focus read that left an open session's field means. A move into another field that takes
// text (or a secure one) is a real change. A move onto something that takes no text, or a focus
// that cannot be read, may be a flicker: toolkits report the field's own document or window as
// focused while a keyboard grab is active (ours, for the picker's navigation keys) and come back
// right after, so such a departure is held until the focus settles and is read again.
enum class FocusDeparture { stays, settles, leaves };

// `leftOrigin`: the read differs from the session's field. `current`: the new element's
// eligibility, absent when no element could be read.
[[nodiscard]] FocusDeparture classifyFocusDeparture(bool leftOrigin,
                                                    std::optional<TextInputEligibility> current);

} // namespace tavlo
