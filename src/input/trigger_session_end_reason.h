#pragma once

#include "ports/usage_analytics_action.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// Why a picker session ended.
enum class TriggerSessionEndReason {
    pickerClosed,
    stopped,
    accessibilityRevoked,
    dismissed,
    appChanged,
    focusChanged,
    focusLost,
    appLost,
    settingsShortcut,
    appDisabled,
    tavloField,
    typedAfterInsertion,
    noFocusedInput,
    nonEditableFocus,
    secureField,
    returnOrEscape,
    triggerDeleted,
    forwardDeleteOrTab,
    noFrontmostApp,
    focusMismatch,
    triggerTextGone,
    navigationKey,
    triggerCharacterChanged,
};

// The case name (the reason's raw value).
[[nodiscard]] std::string_view rawValue(TriggerSessionEndReason reason);
[[nodiscard]] std::optional<TriggerSessionEndReason> parseTriggerSessionEndReason(std::string_view raw);
// The value of the "reason" field of "trigger.end": the case name, or its code from the diagnostic
// code table.
[[nodiscard]] std::string loggedValue(TriggerSessionEndReason reason);
// How usage analytics counts the picker's end.
[[nodiscard]] AnalyticsPickerEnd pickerEnd(TriggerSessionEndReason reason);

// Why a typed trigger character was ignored.
enum class TriggerSuppressionReason {
    accessibilityNotGranted,
    appDisabled,
    tavloField,
    noFocusedInput,
    nonEditableFocus,
    unknownEligibility,
};

[[nodiscard]] std::string_view rawValue(TriggerSuppressionReason reason);
// The "reason" field of "trigger.suppressed": the case name, or its code from the diagnostic code
// table (unknown eligibility).
[[nodiscard]] std::string loggedValue(TriggerSuppressionReason reason);

} // namespace tavlo
