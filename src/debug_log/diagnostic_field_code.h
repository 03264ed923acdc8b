#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavlo {

// Compact field values for debug events: a family letter and a number. They never carry anything
// the user typed, so they are always recorded as plain fields. The order of the cases is fixed; so
// are their texts, which the debug report prints as they are.
enum class DiagnosticFieldCode {
    S1,
    S2,
    E1,
    E2,
    A0,
    A1,
    A2,
    A3,
    A4,
    A5,
    A6,
    C0,
    C1,
    C2,
    R0,
    R1,
    R2,
    R3,
    N1,
    N2,
    N3,
    N4,
    U1,
    M0,
    M1,
    M2,
    M3,
    M4,
    M5,
    M6,
    M7,
    M8,
    M9,
    M10,
    M11,
    M12,
    M13,
    M14,
    M15,
    I1,
    I2,
    I3,
    I4,
    I5,
    I6,
    I7,
    O1,
    O2,
    O3,
    O4,
    X1,
    X2,
    X3,
    X4,
    X5,
    X6,
    P1,
    P2,
    P3,
    K1,
    K2,
    K3,
    K4,
    K5,
    K6,
    K7,
    K8,
};

inline constexpr std::size_t kDiagnosticFieldCodeCount = 67;

[[nodiscard]] std::string_view rawValue(DiagnosticFieldCode code);
[[nodiscard]] std::optional<DiagnosticFieldCode> parseDiagnosticFieldCode(std::string_view raw);
// Every case, in the table's order.
[[nodiscard]] const std::array<DiagnosticFieldCode, kDiagnosticFieldCodeCount> &
allDiagnosticFieldCodes();

// The state-to-code tables. The states belong to the subsystems that record the events, so they are
// looked up by their raw values; an unknown raw value has no code.

// `TriggerAnchor::Source` (field "source" of "anchor.resolve").
[[nodiscard]] std::optional<DiagnosticFieldCode>
diagnosticCodeForAnchorSource(std::string_view source);
// `FocusedElementDiagnostics::PositionSource` (field "anchor" of "focus.element").
[[nodiscard]] std::optional<DiagnosticFieldCode>
diagnosticCodeForPositionSource(std::string_view source);
// `FocusedElementDiagnostics::TextReadSource` (field "text" of "focus.element").
[[nodiscard]] std::optional<DiagnosticFieldCode>
diagnosticCodeForTextReadSource(std::string_view source);
// `SearchTier` (field "tiers" of "search").
[[nodiscard]] std::optional<DiagnosticFieldCode> diagnosticCodeForSearchTier(std::string_view tier);
// `TriggerTextEvidence` (field "evidence").
[[nodiscard]] std::optional<DiagnosticFieldCode>
diagnosticCodeForTriggerTextEvidence(std::string_view evidence);
// Why trigger detection ran (field "source"): S1 for a typed key, S2 for anything else.
[[nodiscard]] DiagnosticFieldCode diagnosticCodeForDetectionCause(bool typedKey);

// Field "reason" of "trigger.end": four reasons have codes, every other one is written as itself.
[[nodiscard]] std::string triggerEndReasonFieldValue(std::string_view reason);
// Field "reason" of "trigger.suppressed": only unknownEligibility has a code.
[[nodiscard]] std::string suppressionReasonFieldValue(std::string_view reason);

// Where a caret position came from, for field "caret" of "anchor.resolve".
struct DiagnosticCaretPosition {
    enum class Source { selectedTextRange, selectedTextMarkerRange };
    Source source = Source::selectedTextRange;
    std::size_t index = 0;
};
// "C0" without a caret, else "C1@42" or "C2@42".
[[nodiscard]] std::string caretFieldValue(const std::optional<DiagnosticCaretPosition> &caret);

// Field "tiers" of "search": each distinct code once, in order of first appearance, with its count
// ("M5×3,M9×1"); "none" for no results.
[[nodiscard]] std::string tiersFieldValue(std::span<const DiagnosticFieldCode> resultCodes);

} // namespace tavlo
