/*
 * Pins the short codes that stand for values in diagnostic fields, and the functions that turn
 * state names into them. The first test fixes the whole table, its order and the way back from
 * text to enumerator. The parameterized suite then feeds state strings to the mapping functions,
 * one function pointer per row. The last tests cover values that are built rather than looked up:
 * reasons that fall back to their own text, a caret written as code and index, and a tally of
 * search tiers.
 */
#include "debug_log/diagnostic_field_code.h"

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {

// The list is checked by position as well as content: the enumerator at index i must have the
// value i, so inserting a code in the middle or reordering the enum fails here. For example, "S1"
// must be 0 and "K8" must be 66.
TEST(DiagnosticFieldCode, CasesCarryTheTableTextsInOrder) {
    const std::vector<std::string_view> expected{
        "S1", "S2", "E1", "E2", "A0", "A1",  "A2",  "A3",  "A4",  "A5",  "A6",  "C0", "C1", "C2",
        "R0", "R1", "R2", "R3", "N1", "N2",  "N3",  "N4",  "U1",  "M0",  "M1",  "M2", "M3", "M4",
        "M5", "M6", "M7", "M8", "M9", "M10", "M11", "M12", "M13", "M14", "M15", "I1", "I2", "I3",
        "I4", "I5", "I6", "I7", "O1", "O2",  "O3",  "O4",  "X1",  "X2",  "X3",  "X4", "X5", "X6",
        "P1", "P2", "P3", "K1", "K2", "K3",  "K4",  "K5",  "K6",  "K7",  "K8"};
    const auto &all = allDiagnosticFieldCodes();
    ASSERT_EQ(all.size(), expected.size());
    std::set<std::string_view> distinct;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(rawValue(all[i]), expected[i]) << "case " << i;
        EXPECT_EQ(static_cast<std::size_t>(all[i]), i);
        EXPECT_LE(rawValue(all[i]).size(), 3u);
        EXPECT_EQ(parseDiagnosticFieldCode(expected[i]), all[i]);
        distinct.insert(rawValue(all[i]));
    }
    // 67 distinct texts among 67 cases means that no two cases share a code, which parsing back
    // depends on.
    EXPECT_EQ(distinct.size(), 67u);
    // M15 is the highest M code in the table, so M16 must not parse, and neither must a lower-case
    // code: the lookup is exact and gives nullopt instead of a nearest match.
    EXPECT_EQ(parseDiagnosticFieldCode("M16"), std::nullopt);
    EXPECT_EQ(parseDiagnosticFieldCode("s1"), std::nullopt);
}

struct MappingCase {
    std::string_view name;
    // A plain function pointer, so a mapping can be listed in a row only if it takes a string_view
    // and returns an optional code.
    std::optional<DiagnosticFieldCode> (*map)(std::string_view);
    std::string_view state;
    // nullopt means that the state must map to no code at all.
    std::optional<std::string_view> code;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MappingCase. Without it a failing row is printed as raw bytes.
void PrintTo(const MappingCase &row, std::ostream *out) { *out << row.name; }
class DiagnosticFieldCodeMappingTest : public testing::TestWithParam<MappingCase> {};
TEST_P(DiagnosticFieldCodeMappingTest, MapsStateToCode) {
    const auto code = GetParam().map(GetParam().state);
    if (!GetParam().code) {
        EXPECT_EQ(code, std::nullopt);
        return;
    }
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(rawValue(*code), *GetParam().code);
}
// The same state name can differ by mapping: "unavailable" gives A0 for a position and R0 for a
// text read, but nothing for an anchor. Code numbers do not follow the order of the tiers either,
// as "tagExactInSubgroup" is M14 while "fuzzy" is M9. The row names become part of the test names,
// so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, DiagnosticFieldCodeMappingTest,
    testing::Values(
        MappingCase{"anchorRenderedCaret", diagnosticCodeForAnchorSource, "renderedCaret", "A6"},
        MappingCase{"anchorCharacterBounds", diagnosticCodeForAnchorSource, "characterBounds",
                    "A1"},
        MappingCase{"anchorDisplayFallback", diagnosticCodeForAnchorSource, "displayFallback",
                    "A5"},
        MappingCase{"anchorHasNoUnavailable", diagnosticCodeForAnchorSource, "unavailable",
                    std::nullopt},
        MappingCase{"positionMarkerBounds", diagnosticCodeForPositionSource, "axMarkerBounds",
                    "A2"},
        MappingCase{"positionElementFrame", diagnosticCodeForPositionSource, "axElementFrame",
                    "A4"},
        MappingCase{"positionUnavailable", diagnosticCodeForPositionSource, "unavailable", "A0"},
        MappingCase{"textValue", diagnosticCodeForTextReadSource, "axValue", "R1"},
        MappingCase{"textKeystrokes", diagnosticCodeForTextReadSource, "keystrokeFallback", "R3"},
        MappingCase{"textUnavailable", diagnosticCodeForTextReadSource, "unavailable", "R0"},
        MappingCase{"tierThirdIsM14", diagnosticCodeForSearchTier, "tagExactInSubgroup", "M14"},
        MappingCase{"tierSeventhIsM15", diagnosticCodeForSearchTier, "letterTag", "M15"},
        MappingCase{"tierFuzzy", diagnosticCodeForSearchTier, "fuzzy", "M9"},
        MappingCase{"tierSuggestion", diagnosticCodeForSearchTier, "suggestion", "M0"},
        MappingCase{"tierKeyword", diagnosticCodeForSearchTier, "keyword", "M10"},
        MappingCase{"tierUnknown", diagnosticCodeForSearchTier, "bogus", std::nullopt},
        MappingCase{"evidenceAccessibility", diagnosticCodeForTriggerTextEvidence, "accessibility",
                    "E1"},
        MappingCase{"evidenceKeystrokes", diagnosticCodeForTriggerTextEvidence,
                    "capturedKeystrokes", "E2"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(DiagnosticFieldCode, DetectionCauseIsS1OnlyForATypedKey) {
    EXPECT_EQ(diagnosticCodeForDetectionCause(true), DiagnosticFieldCode::S1);
    EXPECT_EQ(diagnosticCodeForDetectionCause(false), DiagnosticFieldCode::S2);
}

// Both functions return the code where the reason has one and otherwise the reason unchanged, so a
// reader of these fields has to expect either form.
TEST(DiagnosticFieldCode, ReasonsWithoutCodeAreWrittenAsThemselves) {
    EXPECT_EQ(triggerEndReasonFieldValue("focusMismatch"), "N3");
    EXPECT_EQ(triggerEndReasonFieldValue("typedAfterInsertion"), "N1");
    EXPECT_EQ(triggerEndReasonFieldValue("focusLost"), "focusLost");
    EXPECT_EQ(triggerEndReasonFieldValue("pickerClosed"), "pickerClosed");
    EXPECT_EQ(suppressionReasonFieldValue("unknownEligibility"), "U1");
    EXPECT_EQ(suppressionReasonFieldValue("appDisabled"), "appDisabled");
}

TEST(DiagnosticFieldCode, CaretValueNamesSourceAndIndex) {
    using Source = DiagnosticCaretPosition::Source;
    EXPECT_EQ(caretFieldValue(std::nullopt), "C0");
    // Index 0 is a real position and is still written out as "C1@0"; a missing position is the
    // separate value C0, without an index.
    EXPECT_EQ(caretFieldValue(DiagnosticCaretPosition{Source::selectedTextRange, 0}), "C1@0");
    EXPECT_EQ(caretFieldValue(DiagnosticCaretPosition{Source::selectedTextMarkerRange, 42}),
              "C2@42");
}

TEST(DiagnosticFieldCode, TiersCountEachCodeInOrderOfFirstAppearance) {
    const std::vector<DiagnosticFieldCode> results{DiagnosticFieldCode::M5, DiagnosticFieldCode::M5,
                                                   DiagnosticFieldCode::M9,
                                                   DiagnosticFieldCode::M5};
    EXPECT_EQ(tiersFieldValue(results), "M5\u00D73,M9\u00D71");
    EXPECT_EQ(tiersFieldValue({}), "none");
    const std::vector<DiagnosticFieldCode> fuzzyFirst{DiagnosticFieldCode::M9,
                                                      DiagnosticFieldCode::M1};
    // M9 stays ahead of M1 although M1 comes earlier in the enum, so the output must not be sorted
    // by code.
    EXPECT_EQ(tiersFieldValue(fuzzyFirst), "M9\u00D71,M1\u00D71");
}

} // namespace tavlo
