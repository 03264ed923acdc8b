/*
 * Turns descriptive names of sources, search tiers and reasons into short diagnostic codes, and
 * codes into text for log fields. Constant tables pair names with codes and a shared linear search
 * reads them; rawValue gives a code's text and parseDiagnosticFieldCode inverts it by trying each
 * listed code. An unknown name yields no code from the optional-returning lookups, while the end
 * and suppression reasons fall back to the caller's own text. The caret and tier formatters build
 * composite values from codes and numbers. Nothing here keeps mutable state, so calls need no
 * order and no lock.
 */
#include "debug_log/diagnostic_field_code.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tavlo {

namespace {

using Row = std::pair<std::string_view, DiagnosticFieldCode>;

// Compares whole names, case-sensitively, and returns the first match, so a name repeated in a
// table would never reach its second row. N is deduced from the table, which lets tables of
// different lengths share this one search.
template <std::size_t N>
std::optional<DiagnosticFieldCode> lookUp(const std::array<Row, N> &table, std::string_view key) {
    for (const auto &[name, code] : table) {
        if (name == key) {
            return code;
        }
    }
    return std::nullopt;
}

// The declared size must equal the number of rows: a smaller one does not compile, while a larger
// one compiles and leaves trailing rows with an empty name and a zero code.
constexpr std::array<Row, 6> kAnchorSources{{
    {"renderedCaret", DiagnosticFieldCode::A6},
    {"characterBounds", DiagnosticFieldCode::A1},
    {"markerBounds", DiagnosticFieldCode::A2},
    {"currentLine", DiagnosticFieldCode::A3},
    {"focusedElement", DiagnosticFieldCode::A4},
    {"displayFallback", DiagnosticFieldCode::A5},
}};

// Shares the A codes with kAnchorSources under partly different names: "axCharacterBounds" here
// and "characterBounds" there both give A1. A changed code has to be changed in both tables, or
// one code would stand for two things. Only this table has a row for A0.
constexpr std::array<Row, 7> kPositionSources{{
    {"renderedCaret", DiagnosticFieldCode::A6},
    {"axCharacterBounds", DiagnosticFieldCode::A1},
    {"axMarkerBounds", DiagnosticFieldCode::A2},
    {"axLineBounds", DiagnosticFieldCode::A3},
    {"axElementFrame", DiagnosticFieldCode::A4},
    {"displayFallback", DiagnosticFieldCode::A5},
    {"unavailable", DiagnosticFieldCode::A0},
}};

// "unavailable" gives R0 here but A0 in kPositionSources, so the tables cannot be merged into one
// keyed by name alone.
constexpr std::array<Row, 4> kTextReadSources{{
    {"axValue", DiagnosticFieldCode::R1},
    {"axStringForRange", DiagnosticFieldCode::R2},
    {"keystrokeFallback", DiagnosticFieldCode::R3},
    {"unavailable", DiagnosticFieldCode::R0},
}};

// The M numbers do not follow the tier order.
constexpr std::array<Row, 16> kSearchTiers{{
    {"customAliasExact", DiagnosticFieldCode::M1},
    {"shortcodeExact", DiagnosticFieldCode::M2},
    {"tagExactInSubgroup", DiagnosticFieldCode::M14},
    {"tagExact", DiagnosticFieldCode::M5},
    {"customAliasPrefix", DiagnosticFieldCode::M3},
    {"shortcodePrefix", DiagnosticFieldCode::M4},
    {"letterTag", DiagnosticFieldCode::M15},
    {"shortcodeWordStart", DiagnosticFieldCode::M6},
    {"tagWordStart", DiagnosticFieldCode::M7},
    {"label", DiagnosticFieldCode::M8},
    {"keyword", DiagnosticFieldCode::M10},
    {"joinedTerm", DiagnosticFieldCode::M11},
    {"joinedWords", DiagnosticFieldCode::M12},
    {"joinedKeyword", DiagnosticFieldCode::M13},
    {"fuzzy", DiagnosticFieldCode::M9},
    {"suggestion", DiagnosticFieldCode::M0},
}};

constexpr std::array<Row, 2> kEvidence{{
    {"accessibility", DiagnosticFieldCode::E1},
    {"capturedKeystrokes", DiagnosticFieldCode::E2},
}};

// Reasons absent from this table are still logged, in their own words, by
// triggerEndReasonFieldValue.
constexpr std::array<Row, 4> kEndReasons{{
    {"typedAfterInsertion", DiagnosticFieldCode::N1},
    {"noFrontmostApp", DiagnosticFieldCode::N2},
    {"focusMismatch", DiagnosticFieldCode::N3},
    {"triggerTextGone", DiagnosticFieldCode::N4},
}};

constexpr std::array<Row, 1> kSuppressionReasons{{
    {"unknownEligibility", DiagnosticFieldCode::U1},
}};

} // namespace

// The returned view points at a string literal, so it stays valid for the whole run. The switch
// has no default, which lets a compiler with switch warnings on point out an enumerator that was
// added without its text here.
std::string_view rawValue(DiagnosticFieldCode code) {
    switch (code) {
    case DiagnosticFieldCode::S1:
        return "S1";
    case DiagnosticFieldCode::S2:
        return "S2";
    case DiagnosticFieldCode::E1:
        return "E1";
    case DiagnosticFieldCode::E2:
        return "E2";
    case DiagnosticFieldCode::A0:
        return "A0";
    case DiagnosticFieldCode::A1:
        return "A1";
    case DiagnosticFieldCode::A2:
        return "A2";
    case DiagnosticFieldCode::A3:
        return "A3";
    case DiagnosticFieldCode::A4:
        return "A4";
    case DiagnosticFieldCode::A5:
        return "A5";
    case DiagnosticFieldCode::A6:
        return "A6";
    case DiagnosticFieldCode::C0:
        return "C0";
    case DiagnosticFieldCode::C1:
        return "C1";
    case DiagnosticFieldCode::C2:
        return "C2";
    case DiagnosticFieldCode::R0:
        return "R0";
    case DiagnosticFieldCode::R1:
        return "R1";
    case DiagnosticFieldCode::R2:
        return "R2";
    case DiagnosticFieldCode::R3:
        return "R3";
    case DiagnosticFieldCode::N1:
        return "N1";
    case DiagnosticFieldCode::N2:
        return "N2";
    case DiagnosticFieldCode::N3:
        return "N3";
    case DiagnosticFieldCode::N4:
        return "N4";
    case DiagnosticFieldCode::U1:
        return "U1";
    case DiagnosticFieldCode::M0:
        return "M0";
    case DiagnosticFieldCode::M1:
        return "M1";
    case DiagnosticFieldCode::M2:
        return "M2";
    case DiagnosticFieldCode::M3:
        return "M3";
    case DiagnosticFieldCode::M4:
        return "M4";
    case DiagnosticFieldCode::M5:
        return "M5";
    case DiagnosticFieldCode::M6:
        return "M6";
    case DiagnosticFieldCode::M7:
        return "M7";
    case DiagnosticFieldCode::M8:
        return "M8";
    case DiagnosticFieldCode::M9:
        return "M9";
    case DiagnosticFieldCode::M10:
        return "M10";
    case DiagnosticFieldCode::M11:
        return "M11";
    case DiagnosticFieldCode::M12:
        return "M12";
    case DiagnosticFieldCode::M13:
        return "M13";
    case DiagnosticFieldCode::M14:
        return "M14";
    case DiagnosticFieldCode::M15:
        return "M15";
    case DiagnosticFieldCode::I1:
        return "I1";
    case DiagnosticFieldCode::I2:
        return "I2";
    case DiagnosticFieldCode::I3:
        return "I3";
    case DiagnosticFieldCode::I4:
        return "I4";
    case DiagnosticFieldCode::I5:
        return "I5";
    case DiagnosticFieldCode::I6:
        return "I6";
    case DiagnosticFieldCode::I7:
        return "I7";
    case DiagnosticFieldCode::O1:
        return "O1";
    case DiagnosticFieldCode::O2:
        return "O2";
    case DiagnosticFieldCode::O3:
        return "O3";
    case DiagnosticFieldCode::O4:
        return "O4";
    case DiagnosticFieldCode::X1:
        return "X1";
    case DiagnosticFieldCode::X2:
        return "X2";
    case DiagnosticFieldCode::X3:
        return "X3";
    case DiagnosticFieldCode::X4:
        return "X4";
    case DiagnosticFieldCode::X5:
        return "X5";
    case DiagnosticFieldCode::X6:
        return "X6";
    case DiagnosticFieldCode::P1:
        return "P1";
    case DiagnosticFieldCode::P2:
        return "P2";
    case DiagnosticFieldCode::P3:
        return "P3";
    case DiagnosticFieldCode::K1:
        return "K1";
    case DiagnosticFieldCode::K2:
        return "K2";
    case DiagnosticFieldCode::K3:
        return "K3";
    case DiagnosticFieldCode::K4:
        return "K4";
    case DiagnosticFieldCode::K5:
        return "K5";
    case DiagnosticFieldCode::K6:
        return "K6";
    case DiagnosticFieldCode::K7:
        return "K7";
    case DiagnosticFieldCode::K8:
        return "K8";
    }
    // Reached only by a value that matches none of the cases, such as an integer cast to the enum.
    return "";
}

// The list parseDiagnosticFieldCode searches, in the same order as the switch in rawValue. A new
// code needs an entry in both: with text but no entry here it could be written but not parsed
// back. The I, O, X, P and K codes are in no name table above, yet they parse because they are
// listed here.
const std::array<DiagnosticFieldCode, kDiagnosticFieldCodeCount> &allDiagnosticFieldCodes() {
    // Static, so the returned reference outlives the call. The count constant must match the
    // entries: if it were larger, the tail would be filled with zero-valued codes.
    static constexpr std::array<DiagnosticFieldCode, kDiagnosticFieldCodeCount> kAll{
        DiagnosticFieldCode::S1,  DiagnosticFieldCode::S2,  DiagnosticFieldCode::E1,
        DiagnosticFieldCode::E2,  DiagnosticFieldCode::A0,  DiagnosticFieldCode::A1,
        DiagnosticFieldCode::A2,  DiagnosticFieldCode::A3,  DiagnosticFieldCode::A4,
        DiagnosticFieldCode::A5,  DiagnosticFieldCode::A6,  DiagnosticFieldCode::C0,
        DiagnosticFieldCode::C1,  DiagnosticFieldCode::C2,  DiagnosticFieldCode::R0,
        DiagnosticFieldCode::R1,  DiagnosticFieldCode::R2,  DiagnosticFieldCode::R3,
        DiagnosticFieldCode::N1,  DiagnosticFieldCode::N2,  DiagnosticFieldCode::N3,
        DiagnosticFieldCode::N4,  DiagnosticFieldCode::U1,  DiagnosticFieldCode::M0,
        DiagnosticFieldCode::M1,  DiagnosticFieldCode::M2,  DiagnosticFieldCode::M3,
        DiagnosticFieldCode::M4,  DiagnosticFieldCode::M5,  DiagnosticFieldCode::M6,
        DiagnosticFieldCode::M7,  DiagnosticFieldCode::M8,  DiagnosticFieldCode::M9,
        DiagnosticFieldCode::M10, DiagnosticFieldCode::M11, DiagnosticFieldCode::M12,
        DiagnosticFieldCode::M13, DiagnosticFieldCode::M14, DiagnosticFieldCode::M15,
        DiagnosticFieldCode::I1,  DiagnosticFieldCode::I2,  DiagnosticFieldCode::I3,
        DiagnosticFieldCode::I4,  DiagnosticFieldCode::I5,  DiagnosticFieldCode::I6,
        DiagnosticFieldCode::I7,  DiagnosticFieldCode::O1,  DiagnosticFieldCode::O2,
        DiagnosticFieldCode::O3,  DiagnosticFieldCode::O4,  DiagnosticFieldCode::X1,
        DiagnosticFieldCode::X2,  DiagnosticFieldCode::X3,  DiagnosticFieldCode::X4,
        DiagnosticFieldCode::X5,  DiagnosticFieldCode::X6,  DiagnosticFieldCode::P1,
        DiagnosticFieldCode::P2,  DiagnosticFieldCode::P3,  DiagnosticFieldCode::K1,
        DiagnosticFieldCode::K2,  DiagnosticFieldCode::K3,  DiagnosticFieldCode::K4,
        DiagnosticFieldCode::K5,  DiagnosticFieldCode::K6,  DiagnosticFieldCode::K7,
        DiagnosticFieldCode::K8,
    };
    return kAll;
}

// Needs the complete code text: "M1" does not match "M14", and "m1" or "C1@12" gives nothing.
std::optional<DiagnosticFieldCode> parseDiagnosticFieldCode(std::string_view raw) {
    for (const auto code : allDiagnosticFieldCodes()) {
        if (rawValue(code) == raw) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<DiagnosticFieldCode> diagnosticCodeForAnchorSource(std::string_view source) {
    return lookUp(kAnchorSources, source);
}

std::optional<DiagnosticFieldCode> diagnosticCodeForPositionSource(std::string_view source) {
    return lookUp(kPositionSources, source);
}

std::optional<DiagnosticFieldCode> diagnosticCodeForTextReadSource(std::string_view source) {
    return lookUp(kTextReadSources, source);
}

// The code's number is no rank: "tagExactInSubgroup" stands third in the table but gives M14, and
// "suggestion" stands last but gives M0.
std::optional<DiagnosticFieldCode> diagnosticCodeForSearchTier(std::string_view tier) {
    return lookUp(kSearchTiers, tier);
}

std::optional<DiagnosticFieldCode> diagnosticCodeForTriggerTextEvidence(std::string_view evidence) {
    return lookUp(kEvidence, evidence);
}

// Both inputs have a code, so unlike the lookups by name this needs no optional.
DiagnosticFieldCode diagnosticCodeForDetectionCause(bool typedKey) {
    return typedKey ? DiagnosticFieldCode::S1 : DiagnosticFieldCode::S2;
}

// "focusMismatch" becomes "N3"; a reason without a row is returned unchanged. A reader of the
// field must therefore expect free text as well as codes.
std::string triggerEndReasonFieldValue(std::string_view reason) {
    if (const auto code = lookUp(kEndReasons, reason)) {
        return std::string(rawValue(*code));
    }
    return std::string(reason);
}

// Same fallback as triggerEndReasonFieldValue, with its own table: "unknownEligibility" becomes
// "U1" and other reasons stay as they are.
std::string suppressionReasonFieldValue(std::string_view reason) {
    if (const auto code = lookUp(kSuppressionReasons, reason)) {
        return std::string(rawValue(*code));
    }
    return std::string(reason);
}

// No caret gives a bare "C0" without an index. Otherwise the code and the index are joined by "@":
// index 12 from selectedTextRange gives "C1@12", and from another source "C2@12".
std::string caretFieldValue(const std::optional<DiagnosticCaretPosition> &caret) {
    if (!caret) {
        return std::string(rawValue(DiagnosticFieldCode::C0));
    }
    // Every source other than selectedTextRange falls into C2, so an enumerator added to Source
    // would be logged as C2 unless this choice is extended.
    const auto family = caret->source == DiagnosticCaretPosition::Source::selectedTextRange
                            ? DiagnosticFieldCode::C1
                            : DiagnosticFieldCode::C2;
    return std::string(rawValue(family)) + "@" + std::to_string(caret->index);
}

// Summarises the results as one count per distinct code: M2, M5, M2 gives "M2×2,M5×1". An empty
// span gives "none", which keeps the field from being blank.
std::string tiersFieldValue(std::span<const DiagnosticFieldCode> resultCodes) {
    if (resultCodes.empty()) {
        return "none";
    }
    // A vector rather than a map keeps the codes in order of first appearance, so the text follows
    // the order of the results. The linear search per result stays short because there are no more
    // entries than distinct codes.
    std::vector<std::pair<DiagnosticFieldCode, std::size_t>> counts;
    for (const auto code : resultCodes) {
        const auto found = std::find_if(counts.begin(), counts.end(),
                                        [code](const auto &entry) { return entry.first == code; });
        if (found == counts.end()) {
            counts.emplace_back(code, 1);
        } else {
            ++found->second;
        }
    }
    std::string text;
    for (const auto &[code, count] : counts) {
        if (!text.empty()) {
            text += ",";
        }
        text += rawValue(code);
        // The multiplication sign is not ASCII and takes two bytes in UTF-8, so the text's byte
        // size exceeds its character count.
        text += "\u00D7";
        text += std::to_string(count);
    }
    return text;
}

} // namespace tavlo
