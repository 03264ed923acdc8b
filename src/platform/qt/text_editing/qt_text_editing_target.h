#pragma once

#include "insertion/accessibility_text_editing_target.h"

#include <memory>

namespace tavlo {

// The text fields of this program's own windows (the tutorial field, the settings' fields) as
// text-editing targets. They are never asked over the accessibility bus: the bus would answer on our
// own main thread while it waits. Offsets are Qt's string indices, which are UTF-16 units. Password
// and read-only fields are not writable. Main thread.
class QtTextEditingTargetProvider final : public FocusedTextEditingTargetProviding {
public:
    // The field with keyboard focus in this program, if it is a QLineEdit, QTextEdit or QPlainTextEdit.
    [[nodiscard]] std::unique_ptr<AccessibilityTextEditingTarget> focusedTarget() override;
};

} // namespace tavlo
