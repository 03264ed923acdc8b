#pragma once

#include "accessibility/accessibility_element.h"
#include "accessibility/focused_application.h"

#include <cstddef>
#include <cstdint>

namespace tavlo {

// The value by which the trigger session, the picker, the insertion and the focus tracker recognise the
// same focused element again. Two identities are equal when their processes are equal and either both
// elements are present and the same element (the hashes are then ignored), or both are absent and the
// hashes are equal. A present element never equals an absent one.
struct FocusedElementIdentity {
    std::int32_t processIdentifier = 0;
    std::size_t elementIdentifier = 0;
    AccessibilityElementRef element;

    [[nodiscard]] static FocusedElementIdentity make(const FocusedApplication &application,
                                                     const AccessibilityElementRef &element);
    friend bool operator==(const FocusedElementIdentity &a, const FocusedElementIdentity &b);
};

// Optional identities match when both are absent or both present and equal.
[[nodiscard]] bool identitiesMatch(const std::optional<FocusedElementIdentity> &a,
                                   const std::optional<FocusedElementIdentity> &b);

} // namespace tavlo
