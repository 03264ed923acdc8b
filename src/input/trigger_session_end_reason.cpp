/*
 * Maps the two reason enums to text names, logged values and, for session ends, an analytics
 * category. Session ends are answered from one constexpr table indexed by the enum's value, so a
 * lookup by reason needs no search and parsing scans the names. Suppression reasons go through a
 * switch instead. Both logged forms start from the raw name, so changing a string here also
 * changes what the diagnostic lookup receives.
 */
#include "input/trigger_session_end_reason.h"

#include <utility>

#include "debug_log/diagnostic_field_code.h"

namespace tavlo {
namespace {

struct EndReasonRow {
    TriggerSessionEndReason reason;
    std::string_view name;
    // Several reasons share a category, so it cannot be turned back into a reason: appChanged and
    // focusLost both give focusChanged.
    AnalyticsPickerEnd end;
};

using R = TriggerSessionEndReason;
using E = AnalyticsPickerEnd;

// The explicit size makes a forgotten row visible: the last element would be zero-filled, its
// reason would read as 0 at index 22, and the check below would fail to compile.
constexpr std::array<EndReasonRow, 23> kEndReasons{{
    {R::pickerClosed, "pickerClosed", E::other},
    {R::stopped, "stopped", E::other},
    {R::accessibilityRevoked, "accessibilityRevoked", E::other},
    {R::dismissed, "dismissed", E::dismissed},
    {R::appChanged, "appChanged", E::focusChanged},
    {R::focusChanged, "focusChanged", E::focusChanged},
    {R::focusLost, "focusLost", E::focusChanged},
    {R::appLost, "appLost", E::focusChanged},
    {R::settingsShortcut, "settingsShortcut", E::other},
    {R::appDisabled, "appDisabled", E::other},
    {R::tavloField, "tavloField", E::other},
    {R::typedAfterInsertion, "typedAfterInsertion", E::typingContinued},
    {R::noFocusedInput, "noFocusedInput", E::other},
    {R::nonEditableFocus, "nonEditableFocus", E::other},
    {R::secureField, "secureField", E::other},
    {R::returnOrEscape, "returnOrEscape", E::dismissed},
    {R::triggerDeleted, "triggerDeleted", E::typingContinued},
    {R::forwardDeleteOrTab, "forwardDeleteOrTab", E::typingContinued},
    {R::noFrontmostApp, "noFrontmostApp", E::focusChanged},
    {R::focusMismatch, "focusMismatch", E::focusChanged},
    {R::triggerTextGone, "triggerTextGone", E::typingContinued},
    {R::navigationKey, "navigationKey", E::typingContinued},
    {R::triggerCharacterChanged, "triggerCharacterChanged", E::other},
}};

// Rows are looked up by the reason's value: each must stand at its own index, and every reason
// must have one.
constexpr bool rowsFollowTheEnum() {
    for (std::size_t i = 0; i < kEndReasons.size(); ++i) {
        if (static_cast<std::size_t>(kEndReasons[i].reason) != i) {
            return false;
        }
    }
    // Measures the enum by its last member: triggerCharacterChanged is 22, and 22 + 1 matches the
    // 23 rows. A reason appended to the enum has to take its place here.
    return static_cast<std::size_t>(R::triggerCharacterChanged) + 1 == kEndReasons.size();
}
static_assert(rowsFollowTheEnum());

[[nodiscard]] const EndReasonRow &row(TriggerSessionEndReason reason) {
    // Indexes without a bounds check, so the reason must be a declared enumerator.
    return kEndReasons[static_cast<std::size_t>(reason)];
}

} // namespace

std::string_view rawValue(TriggerSessionEndReason reason) { return row(reason).name; }
std::string loggedValue(TriggerSessionEndReason reason) {
    return triggerEndReasonFieldValue(rawValue(reason));
}
AnalyticsPickerEnd pickerEnd(TriggerSessionEndReason reason) { return row(reason).end; }

std::optional<TriggerSessionEndReason> parseTriggerSessionEndReason(std::string_view raw) {
    for (const auto &entry : kEndReasons) {
        // Exact, case-sensitive match; the names are distinct, so at most one row fits.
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
    // Reached only by a value outside the enumerators, since each case returns.
    return "unknownEligibility";
}

std::string loggedValue(TriggerSuppressionReason reason) {
    return suppressionReasonFieldValue(rawValue(reason));
}

} // namespace tavlo
