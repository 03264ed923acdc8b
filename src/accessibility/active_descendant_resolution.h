#pragma once

#include "accessibility/accessibility_element.h"

namespace tavlo {

// Which element really holds the caret when focus sits on an entry of an autocomplete popup: the
// focused element itself, the field behind the popup (`suggestion`, carrying that field), or neither.
struct ActiveDescendantResolution {
    enum class Kind { suggestion, caretHolder, elsewhere };
    Kind kind = Kind::caretHolder;
    AccessibilityElementRef suggestionCaretHolder; // set for `suggestion`

    // The focused element has already been given its default timeout. At most eight ancestors are
    // examined. Thread: the caller's.
    [[nodiscard]] static ActiveDescendantResolution resolve(const AccessibilityElementRef &focused);
};

} // namespace tavlo
