#include "input/trigger_session_end_reason.h"

#include <utility>

namespace tavlo {
namespace {

struct EndReasonRow {
    TriggerSessionEndReason reason;
    std::string_view name;
    std::string_view logged;
    AnalyticsPickerEnd end;
};

using R = TriggerSessionEndReason;
using E = AnalyticsPickerEnd;

constexpr std::array<EndReasonRow, 23> kEndReasons{{
    {R::pickerClosed, "pickerClosed", "pickerClosed", E::other},
    {R::stopped, "stopped", "stopped", E::other},
    {R::accessibilityRevoked, "accessibilityRevoked", "accessibilityRevoked", E::other},
    {R::dismissed, "dismissed", "dismissed", E::dismissed},
    {R::appChanged, "appChanged", "appChanged", E::focusChanged},
    {R::focusChanged, "focusChanged", "focusChanged", E::focusChanged},
    {R::focusLost, "focusLost", "focusLost", E::focusChanged},
    {R::appLost, "appLost", "appLost", E::focusChanged},
    {R::settingsShortcut, "settingsShortcut", "settingsShortcut", E::other},
    {R::appDisabled, "appDisabled", "appDisabled", E::other},
    {R::tavloField, "tavloField", "tavloField", E::other},
    {R::typedAfterInsertion, "typedAfterInsertion", "N1", E::typingContinued},
    {R::noFocusedInput, "noFocusedInput", "noFocusedInput", E::other},
    {R::nonEditableFocus, "nonEditableFocus", "nonEditableFocus", E::other},
    {R::secureField, "secureField", "secureField", E::other},
    {R::returnOrEscape, "returnOrEscape", "returnOrEscape", E::dismissed},
    {R::triggerDeleted, "triggerDeleted", "triggerDeleted", E::typingContinued},
    {R::forwardDeleteOrTab, "forwardDeleteOrTab", "forwardDeleteOrTab", E::typingContinued},
    {R::noFrontmostApp, "noFrontmostApp", "N2", E::focusChanged},
    {R::focusMismatch, "focusMismatch", "N3", E::focusChanged},
    {R::triggerTextGone, "triggerTextGone", "N4", E::typingContinued},
    {R::navigationKey, "navigationKey", "navigationKey", E::typingContinued},
    {R::triggerCharacterChanged, "triggerCharacterChanged", "triggerCharacterChanged", E::other},
}};

[[nodiscard]] const EndReasonRow &row(TriggerSessionEndReason reason) {
    return kEndReasons[static_cast<std::size_t>(reason)];
}

} // namespace

std::string_view rawValue(TriggerSessionEndReason reason) { return row(reason).name; }
std::string_view loggedValue(TriggerSessionEndReason reason) { return row(reason).logged; }
AnalyticsPickerEnd pickerEnd(TriggerSessionEndReason reason) { return row(reason).end; }

std::optional<TriggerSessionEndReason> parseTriggerSessionEndReason(std::string_view raw) {
    for (const auto &entry : kEndReasons) {
        if (entry.name == raw) {
            return entry.reason;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(TriggerSuppressionReason reason) {
    switch (reason) {
    case TriggerSuppressionReason::accessibilityNotGranted: return "accessibilityNotGranted";
    case TriggerSuppressionReason::appDisabled: return "appDisabled";
    case TriggerSuppressionReason::tavloField: return "tavloField";
    case TriggerSuppressionReason::noFocusedInput: return "noFocusedInput";
    case TriggerSuppressionReason::nonEditableFocus: return "nonEditableFocus";
    case TriggerSuppressionReason::unknownEligibility: return "unknownEligibility";
    }
    return "unknownEligibility";
}

std::string_view loggedValue(TriggerSuppressionReason reason) {
    return reason == TriggerSuppressionReason::unknownEligibility ? "U1" : rawValue(reason);
}

} // namespace tavlo
