#pragma once

#include "accessibility/accessibility_element.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

class TriggerAnchorResolving;
class TriggerTextObserver;

// Which reads of the focused element succeed: kept in the focused-application state and shown in the
// debug information, to explain why the picker works, sits in the wrong place or stays away. Holds no
// text of the field: only lengths and flags.
struct FocusedElementDiagnostics {
    enum class TextReadSource { axValue, axStringForRange, keystrokeFallback, unavailable };
    enum class PositionSource {
        renderedCaret,
        axCharacterBounds,
        axMarkerBounds,
        axLineBounds,
        axElementFrame,
        displayFallback,
        unavailable
    };

    std::string role;
    bool roleInputCapable = false;
    bool editable = false;
    std::optional<TextRange> selectedTextRange;
    std::optional<std::int64_t> textMarkerOffset;
    bool hasFullStringValue = false;
    std::optional<std::int64_t> fullStringLength;
    bool hasStringForRange = false;
    bool hasBoundsForCaretRange = false;
    bool hasElementFrame = false;
    TextReadSource textReadSource = TextReadSource::unavailable;
    PositionSource positionSource = PositionSource::unavailable;
    std::string note; // a one-line explanation, possibly empty

    friend bool operator==(const FocusedElementDiagnostics &, const FocusedElementDiagnostics &) = default;

    // No focused element.
    [[nodiscard]] static const FocusedElementDiagnostics &unavailable();
    // A secure field: nothing beyond its role is read.
    [[nodiscard]] static FocusedElementDiagnostics secure(std::string role);

    // Synchronous reads on the main thread; every failed read only clears its own field.
    [[nodiscard]] static FocusedElementDiagnostics diagnose(const AccessibilityElementRef &element,
                                                            const TriggerTextObserver &textObserver,
                                                            TriggerAnchorResolving &anchorResolver);
    // "TextField 'Subject'": the role without "AX" and one quoted text. A value is cut to its first 30
    // characters; this text is for the on-screen status only and never goes into logs or reports.
    [[nodiscard]] static std::string describe(const AccessibilityElement &element);
    [[nodiscard]] static std::string noteFor(bool roleInputCapable, TextReadSource textReadSource,
                                          PositionSource positionSource);
    [[nodiscard]] static bool hasStringBeforeCaret(const AccessibilityElement &element,
                                                   std::optional<std::int64_t> caret);
};

// Display labels ("AXValue", "Keystroke fallback", "Rendered caret", ...) and their parsers.
[[nodiscard]] std::string_view rawValue(FocusedElementDiagnostics::TextReadSource source);
[[nodiscard]] std::string_view rawValue(FocusedElementDiagnostics::PositionSource source);
[[nodiscard]] std::optional<FocusedElementDiagnostics::TextReadSource> parseTextReadSource(std::string_view raw);
[[nodiscard]] std::optional<FocusedElementDiagnostics::PositionSource> parsePositionSource(std::string_view raw);
// Compact codes of the "focus.element" event: "R0".."R3" and "A0".."A6".
[[nodiscard]] std::string_view diagnosticCode(FocusedElementDiagnostics::TextReadSource source);
[[nodiscard]] std::string_view diagnosticCode(FocusedElementDiagnostics::PositionSource source);

} // namespace tavlo
