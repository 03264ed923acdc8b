#pragma once

#include "accessibility/accessibility_element.h"

class QWidget;

namespace tavlo {

// A text field of this program's own windows (QLineEdit, QTextEdit, QPlainTextEdit) in the element
// vocabulary, read straight from the widget: the focus tracker and the trigger session see the
// field as they see another application's, without asking the accessibility bus, which our own
// main thread would have to answer while it waits. Offsets are Qt's string indices (UTF-16 units);
// rectangles are the widget's global coordinates. A password field answers no text. Two elements of
// the same widget are the same element. Main thread.
[[nodiscard]] AccessibilityElementRef makeQtFieldElement(QWidget *field);

// Whether `widget` is one of the field classes above.
[[nodiscard]] bool isQtTextField(const QWidget *widget);

// This program as an application element: its focused element is the field with keyboard focus, or
// none when the focus is elsewhere. Main thread.
[[nodiscard]] AccessibilityElementRef makeQtApplicationElement();

} // namespace tavlo
