#pragma once

#include "accessibility/accessibility_element.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tavlo {

// Whether the focused element takes typed text. `secure` fields are never read from or written to;
// `unknown` means no evidence either way. Callers that have not judged yet hold an optional.
enum class TextInputEligibility { editable, nonEditable, secure, unknown };

[[nodiscard]] std::string_view rawValue(TextInputEligibility eligibility);
[[nodiscard]] std::optional<TextInputEligibility> parseTextInputEligibility(std::string_view raw);

// The verdict from role, subrole and attributes; unreadable attributes only weaken it. Keeps no state;
// the element has its messaging timeout already. Thread: the caller's.
[[nodiscard]] TextInputEligibility evaluateTextInputEligibility(const AccessibilityElement &element);
[[nodiscard]] bool isSecureField(const std::optional<std::string> &role, const AccessibilityElement &element);
[[nodiscard]] TextInputEligibility webEditability(const AccessibilityElement &element,
                                                  const std::optional<std::string> &role,
                                                  const std::set<std::string> &attributeNames);

} // namespace tavlo
