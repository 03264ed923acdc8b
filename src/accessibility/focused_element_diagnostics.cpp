/*
 * Sums up, in flags, lengths and source enums, what can be read from a focused element. diagnose
 * turns away a missing element and then a secure field before any deeper read, and after that
 * collects selection, value, anchor and eligibility. Its later steps derive from fields set
 * earlier, so the order of assignments matters, and the note comes last. describe is a separate
 * path that returns text taken from the element itself. The label tables serve printing and
 * parsing alike, while the compact codes are looked up through the enumerator spellings.
 */
#include "accessibility/focused_element_diagnostics.h"

#include "accessibility/text_input_eligibility.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "debug_log/diagnostic_field_code.h"
#include "foundation/text.h"

#include <array>

namespace tavlo {

namespace {

using TextReadSource = FocusedElementDiagnostics::TextReadSource;
using PositionSource = FocusedElementDiagnostics::PositionSource;

constexpr std::size_t kDescribedValueCharacters = 30;

// Searched from both sides, by value and by label, so both columns must stay free of duplicates.
// An enumerator without a row prints as "Unavailable" and cannot be parsed back.
constexpr std::array<std::pair<TextReadSource, std::string_view>, 4> kTextReadLabels{{
    {TextReadSource::axValue, "AXValue"},
    {TextReadSource::axStringForRange, "AXStringForRange"},
    {TextReadSource::keystrokeFallback, "Keystroke fallback"},
    {TextReadSource::unavailable, "Unavailable"},
}};
constexpr std::array<std::pair<PositionSource, std::string_view>, 7> kPositionLabels{{
    {PositionSource::renderedCaret, "Rendered caret"},
    {PositionSource::axCharacterBounds, "AXBoundsForRange (character)"},
    {PositionSource::axMarkerBounds, "AXBoundsForTextMarkerRange"},
    {PositionSource::axLineBounds, "AXBoundsForRange (line)"},
    {PositionSource::axElementFrame, "Element frame"},
    {PositionSource::displayFallback, "Display fallback"},
    {PositionSource::unavailable, "Unavailable"},
}};

// These spellings are lookup keys for the diagnostic codes, not display text, so changing one here
// alone can break its lookup. Without a default label, compilers can warn about an enumerator that
// was added but not handled.
std::string_view caseName(TextReadSource source) {
    switch (source) {
    case TextReadSource::axValue:
        return "axValue";
    case TextReadSource::axStringForRange:
        return "axStringForRange";
    case TextReadSource::keystrokeFallback:
        return "keystrokeFallback";
    case TextReadSource::unavailable:
        break;
    }
    return "unavailable";
}

std::string_view caseName(PositionSource source) {
    switch (source) {
    case PositionSource::renderedCaret:
        return "renderedCaret";
    case PositionSource::axCharacterBounds:
        return "axCharacterBounds";
    case PositionSource::axMarkerBounds:
        return "axMarkerBounds";
    case PositionSource::axLineBounds:
        return "axLineBounds";
    case PositionSource::axElementFrame:
        return "axElementFrame";
    case PositionSource::displayFallback:
        return "displayFallback";
    case PositionSource::unavailable:
        break;
    }
    return "unavailable";
}

// Removes each "AX" found, not just a prefix: "AXTextField" becomes "TextField". The search
// resumes at the cut, so a pair formed by the cut itself stays: "AAXX" ends as "AX".
std::string withoutAX(std::string role) {
    for (auto at = role.find("AX"); at != std::string::npos; at = role.find("AX", at)) {
        role.erase(at, 2);
    }
    return role;
}

// Counts grapheme clusters rather than bytes, so the cut cannot split a character. With count 2
// and "abc", taken is 0 and 1 for the first two clusters and equals 2 at "c", which ends the loop;
// shorter text comes back whole.
std::string firstCharacters(std::string_view text, std::size_t count) {
    std::string out;
    std::size_t taken = 0;
    for (const auto &cluster : graphemeClusters(text)) {
        if (taken++ == count) {
            break;
        }
        out += cluster;
    }
    return out;
}

} // namespace

std::string_view rawValue(TextReadSource source) {
    for (const auto &[value, label] : kTextReadLabels) {
        if (value == source) {
            return label;
        }
    }
    return "Unavailable";
}

std::string_view rawValue(PositionSource source) {
    for (const auto &[value, label] : kPositionLabels) {
        if (value == source) {
            return label;
        }
    }
    return "Unavailable";
}

// The match is exact and case-sensitive. The label "Unavailable" parses to a real enumerator,
// while unknown text gives nullopt, so callers can tell the two apart.
std::optional<TextReadSource> parseTextReadSource(std::string_view raw) {
    for (const auto &[value, label] : kTextReadLabels) {
        if (label == raw) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<PositionSource> parsePositionSource(std::string_view raw) {
    for (const auto &[value, label] : kPositionLabels) {
        if (label == raw) {
            return value;
        }
    }
    return std::nullopt;
}

std::string_view diagnosticCode(TextReadSource source) {
    // A source the lookup does not know gets the same code family's zero entry instead of an empty
    // string.
    const auto code = diagnosticCodeForTextReadSource(caseName(source));
    return code ? rawValue(*code) : std::string_view("R0");
}

std::string_view diagnosticCode(PositionSource source) {
    const auto code = diagnosticCodeForPositionSource(caseName(source));
    return code ? rawValue(*code) : std::string_view("A0");
}

const FocusedElementDiagnostics &FocusedElementDiagnostics::unavailable() {
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. Everything but role and note keeps its default, including both sources as
    // unavailable.
    static const FocusedElementDiagnostics value = [] {
        FocusedElementDiagnostics d;
        d.role = "Unavailable";
        d.note = "No focused accessibility element.";
        return d;
    }();
    return value;
}

// Takes the role as a string rather than the element, so nothing more can be read here. All flags
// stay false and all optionals empty.
FocusedElementDiagnostics FocusedElementDiagnostics::secure(std::string role) {
    FocusedElementDiagnostics d;
    d.role = std::move(role);
    d.note = "Secure text field: Tavlo ignores it and reads nothing from it.";
    return d;
}

std::string FocusedElementDiagnostics::noteFor(bool roleInputCapable, TextReadSource textReadSource,
                                            PositionSource positionSource) {
    // The role test comes first and hides any fallback note. For a capable role, axValue with
    // displayFallback gives the fallback note, while axStringForRange with axLineBounds gives an
    // empty one.
    if (!roleInputCapable) {
        return "Focused role is not considered text-input capable.";
    }
    if (textReadSource == TextReadSource::keystrokeFallback || positionSource == PositionSource::displayFallback) {
        return "One or more AX reads are unavailable; fallback behavior may be used.";
    }
    return "";
}

bool FocusedElementDiagnostics::hasStringBeforeCaret(const AccessibilityElement &element,
                                                     std::optional<std::int64_t> caret) {
    // Probes the single unit before the caret: caret 5 asks for location 4, length 1. At caret 0
    // or without a caret no read is made, so false does not prove that range reads fail. An empty
    // string that is returned still counts as success.
    return caret && *caret >= 1 && element.string({*caret - 1, 1}).has_value();
}

FocusedElementDiagnostics FocusedElementDiagnostics::diagnose(const AccessibilityElementRef &element,
                                                              const TriggerTextObserver & /*textObserver*/,
                                                              TriggerAnchorResolving &anchorResolver) {
    if (!element) {
        return unavailable();
    }
    const auto role = element->role();
    // Must stay ahead of the selection, value and anchor reads below, since returning here is what
    // keeps them from touching a secure field.
    if (isSecureField(role, *element)) {
        return secure(role.value_or("Unknown"));
    }
    FocusedElementDiagnostics d;
    d.role = role.value_or("Unknown");
    d.selectedTextRange = element->selectedTextRange();
    d.textMarkerOffset = element->selectedTextMarkerCaretIndex();
    // The text stays in this local; only its presence and length are copied into the result.
    const auto value = element->value();
    std::optional<std::int64_t> caret;
    // The selection's start wins over the marker index even when both were read: a selection at 3
    // and a marker at 7 give caret 3. The marker counts only when there is no selection range.
    if (d.selectedTextRange) {
        caret = d.selectedTextRange->location;
    } else {
        caret = d.textMarkerOffset;
    }
    d.hasStringForRange = hasStringBeforeCaret(*element, caret);
    const auto position = anchorResolver.accessibilityAnchor(element);
    if (!position) {
        // A missing anchor is recorded as the display fallback. The unavailable source is left to
        // the early returns above, where no anchor was asked for.
        d.positionSource = PositionSource::displayFallback;
    } else {
        switch (position->source) {
        case TriggerAnchor::Source::characterBounds:
            d.positionSource = PositionSource::axCharacterBounds;
            break;
        case TriggerAnchor::Source::markerBounds:
            d.positionSource = PositionSource::axMarkerBounds;
            break;
        case TriggerAnchor::Source::currentLine:
            d.positionSource = PositionSource::axLineBounds;
            break;
        case TriggerAnchor::Source::focusedElement:
            d.positionSource = PositionSource::axElementFrame;
            break;
        case TriggerAnchor::Source::renderedCaret:
            d.positionSource = PositionSource::renderedCaret;
            break;
        case TriggerAnchor::Source::displayFallback:
            d.positionSource = PositionSource::displayFallback;
            break;
        }
    }
    // Narrower than "a position was found": marker, line and frame bounds leave this false.
    d.hasBoundsForCaretRange = d.positionSource == PositionSource::axCharacterBounds;
    const auto eligibility = evaluateTextInputEligibility(*element);
    // An unknown verdict counts as capable but not as editable, so such an element avoids the role
    // note while its editable flag stays false.
    d.roleInputCapable = eligibility == TextInputEligibility::editable || eligibility == TextInputEligibility::unknown;
    d.editable = eligibility == TextInputEligibility::editable;
    d.hasFullStringValue = value.has_value();
    if (value) {
        // Counted in UTF-16 units, so a letter followed by an emoji outside the basic plane gives
        // 3. An empty value still sets the length, to 0.
        d.fullStringLength = static_cast<std::int64_t>(utf16Length(*value));
    }
    // A whole value is preferred to range reads. With no value and the caret at 0, the probe above
    // was skipped, so the result is the keystroke fallback.
    if (value) {
        d.textReadSource = TextReadSource::axValue;
    } else if (d.hasStringForRange) {
        d.textReadSource = TextReadSource::axStringForRange;
    } else {
        d.textReadSource = TextReadSource::keystrokeFallback;
    }
    d.hasElementFrame = element->frame().has_value();
    // Needs the three fields it is given in their final state, so it has to follow their
    // assignments.
    d.note = noteFor(d.roleInputCapable, d.textReadSource, d.positionSource);
    return d;
}

std::string FocusedElementDiagnostics::describe(const AccessibilityElement &element) {
    std::vector<std::string> parts;
    const auto role = element.role();
    const bool secureField = isSecureField(role, element);
    if (secureField) {
        parts.emplace_back("SecureTextField");
    } else if (role) {
        parts.push_back(withoutAX(*role));
    }
    std::optional<std::string> quoted;
    // The first non-empty text wins, in the order title, value, description; an empty string
    // counts as absent and lets the next one try. Title and description are quoted at full length.
    if (auto title = element.title(); title && !title->empty()) {
        // For a secure field the conditional skips the value read altogether, and the choice moves
        // on to the description.
        quoted = std::move(title);
    } else if (auto value = secureField ? std::nullopt : element.value(); value && !value->empty()) {
        quoted = firstCharacters(*value, kDescribedValueCharacters);
    } else if (auto description = element.descriptionText(); description && !description->empty()) {
        quoted = std::move(description);
    }
    if (quoted) {
        parts.push_back("'" + *quoted + "'");
    }
    if (parts.empty()) {
        return "Unknown Element";
    }
    std::string joined;
    for (const auto &part : parts) {
        // Tests the text so far, not the index, so an empty first part, as the role "AX" leaves,
        // adds no leading space.
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += part;
    }
    return joined;
}

} // namespace tavlo
