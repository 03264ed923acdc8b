#include "accessibility/focused_element_diagnostics.h"

#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "accessibility/trigger_text_observer.h"
#include "debug_log/debug_log.h"
#include "accessibility/accessibility_permission_checking.h"
#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct AlwaysTrusted final : AccessibilityPermissionChecking {
    bool isTrusted() const override { return true; }
};

class FocusedElementDiagnosticsTest : public testing::Test {
protected:
    FocusedElementDiagnostics diagnose(const AccessibilityElementRef &element) {
        return FocusedElementDiagnostics::diagnose(element, observer, resolver);
    }
    ManualClock clock;
    DebugLog log{clock};
    FakeAccessibilityPlatform platform;
    AlwaysTrusted checker;
    SystemFocusedElementProvider provider{platform, [] { return std::nullopt; }};
    TriggerTextObserver observer{checker, provider};
    TriggerAnchorResolver resolver{[](std::int32_t) { return std::nullopt; },
                                   [] { return std::vector<ScreenRect>{{0, 0, 1280, 800}}; }, clock, log};
};

TEST_F(FocusedElementDiagnosticsTest, NoElementIsUnavailable) {
    const auto d = diagnose(nullptr);
    EXPECT_EQ(d, FocusedElementDiagnostics::unavailable());
    EXPECT_EQ(d.role, "Unavailable");
    EXPECT_EQ(d.note, "No focused accessibility element.");
}

TEST_F(FocusedElementDiagnosticsTest, SecureFieldKeepsItsRoleAndReadsNothingElse) {
    auto field = makeFakeTextField(1, "hunter2", 7);
    field->attributes["AXSubrole"] = "AXSecureTextField";
    const auto d = diagnose(field);
    EXPECT_EQ(d, FocusedElementDiagnostics::secure("AXTextField"));
    EXPECT_EQ(d.note, "Secure text field: Tavlo ignores it and reads nothing from it.");
    EXPECT_EQ(field->readCount("AXValue"), 0);
    EXPECT_EQ(field->readCount("AXStringForRange"), 0);
    EXPECT_EQ(field->readCount("AXSelectedTextRange"), 0);
}

TEST_F(FocusedElementDiagnosticsTest, FieldWithValueAndCharacterBounds) {
    auto field = makeFakeTextField(1, "a😄b", 4);
    field->frameRect = ScreenRect{10, 10, 300, 20};
    field->rangeBounds = [](TextRange r) -> std::optional<ScreenRect> {
        return ScreenRect{10.0 + 8.0 * static_cast<double>(r.location), 12, 8, 16};
    };
    const auto d = diagnose(field);
    EXPECT_EQ(d.role, "AXTextField");
    EXPECT_TRUE(d.roleInputCapable);
    EXPECT_TRUE(d.editable);
    EXPECT_EQ(d.selectedTextRange, (TextRange{4, 0}));
    EXPECT_TRUE(d.hasFullStringValue);
    EXPECT_EQ(d.fullStringLength, 4); // UTF-16 units: the emoji counts two
    EXPECT_TRUE(d.hasStringForRange);
    EXPECT_TRUE(d.hasBoundsForCaretRange);
    EXPECT_TRUE(d.hasElementFrame);
    EXPECT_EQ(d.textReadSource, FocusedElementDiagnostics::TextReadSource::axValue);
    EXPECT_EQ(d.positionSource, FocusedElementDiagnostics::PositionSource::axCharacterBounds);
    EXPECT_EQ(d.note, "");
}

TEST_F(FocusedElementDiagnosticsTest, NoValueAndCaretAtStartFallsBackToKeystrokes) {
    auto field = makeFakeTextField(1, "", 0);
    field->text.reset();
    const auto d = diagnose(field);
    EXPECT_FALSE(d.hasStringForRange);
    EXPECT_EQ(d.textReadSource, FocusedElementDiagnostics::TextReadSource::keystrokeFallback);
    EXPECT_EQ(d.positionSource, FocusedElementDiagnostics::PositionSource::displayFallback);
    EXPECT_EQ(d.note, "One or more AX reads are unavailable; fallback behavior may be used.");
}

TEST_F(FocusedElementDiagnosticsTest, ButtonIsNotInputCapable) {
    auto button = makeFakeTextField(1, "OK", 0, "AXButton");
    const auto d = diagnose(button);
    EXPECT_FALSE(d.roleInputCapable);
    EXPECT_EQ(d.note, "Focused role is not considered text-input capable.");
}

struct DescribeCase {
    std::string_view name;
    std::function<void(FakeAccessibilityElement &)> script;
    std::string expected;
};

class DescribeTest : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeTest, DescribesTheElement) {
    auto element = FakeAccessibilityElement::make(1);
    GetParam().script(*element);
    EXPECT_EQ(FocusedElementDiagnostics::describe(*element), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DescribeTest,
    testing::Values(
        DescribeCase{"nothingReadable", [](auto &) {}, "Unknown Element"},
        DescribeCase{"titledTextField",
                     [](auto &e) {
                         e.attributes["AXRole"] = "AXTextField";
                         e.attributes["AXTitle"] = "Subject";
                     },
                     "TextField 'Subject'"},
        DescribeCase{"secureFieldNeverQuotesItsValue",
                     [](auto &e) {
                         e.attributes["AXRole"] = "AXTextField";
                         e.attributes["AXSubrole"] = "AXSecureTextField";
                         e.attributes["AXTitle"] = "Account";
                         e.text = "secret";
                     },
                     "SecureTextField 'Account'"},
        DescribeCase{"untitledSecureFieldShowsOnlyItsKind",
                     [](auto &e) {
                         e.attributes["AXRole"] = "AXTextField";
                         e.attributes["AXSubrole"] = "AXSecureTextField";
                         e.text = "secret";
                     },
                     "SecureTextField"},
        DescribeCase{"longValueCutToThirtyCharacters",
                     [](auto &e) {
                         e.attributes["AXRole"] = "AXTextArea";
                         e.text = std::string(35, 'x') + "yyyyy";
                     },
                     "TextArea '" + std::string(30, 'x') + "'"},
        DescribeCase{"valueCutByUserPerceivedCharacters",
                     [](auto &e) {
                         e.attributes["AXRole"] = "AXTextArea";
                         std::string family;
                         for (int i = 0; i < 31; ++i) {
                             family += "👨‍👩‍👧";
                         }
                         e.text = family;
                     },
                     [] {
                         std::string family;
                         for (int i = 0; i < 30; ++i) {
                             family += "👨‍👩‍👧";
                         }
                         return "TextArea '" + family + "'";
                     }()},
        DescribeCase{"descriptionWhenNothingElse",
                     [](auto &e) {
                         e.attributes["AXRole"] = "AXButton";
                         e.attributes["AXDescription"] = "Close";
                     },
                     "Button 'Close'"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FocusedElementDiagnosticsLabels, RoundTripAndRejectUnknownText) {
    using T = FocusedElementDiagnostics::TextReadSource;
    using P = FocusedElementDiagnostics::PositionSource;
    for (const auto source : {T::axValue, T::axStringForRange, T::keystrokeFallback, T::unavailable}) {
        EXPECT_EQ(parseTextReadSource(rawValue(source)), source);
    }
    for (const auto source : {P::renderedCaret, P::axCharacterBounds, P::axMarkerBounds, P::axLineBounds,
                              P::axElementFrame, P::displayFallback, P::unavailable}) {
        EXPECT_EQ(parsePositionSource(rawValue(source)), source);
    }
    EXPECT_EQ(rawValue(P::axLineBounds), "AXBoundsForRange (line)");
    EXPECT_EQ(parseTextReadSource("axValue"), std::nullopt);
    EXPECT_EQ(diagnosticCode(T::keystrokeFallback), "R3");
    EXPECT_EQ(diagnosticCode(P::renderedCaret), "A6");
    EXPECT_EQ(diagnosticCode(P::unavailable), "A0");
}

} // namespace
} // namespace tavlo
