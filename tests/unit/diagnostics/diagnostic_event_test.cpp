#include "diagnostics/diagnostic_event.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct AttributeRow {
    DiagnosticEvent event;
    std::string_view raw;
    BreadcrumbLevel level;
    std::string_view feature; // empty: not reported
};

// The whole vocabulary, in case order, written out.
const std::vector<AttributeRow> kTable{
    {DiagnosticEvent::started, "diagnostics.started", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::tapStarted, "tap.start", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::tapStopped, "tap.stop", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::tapDisabled, "tap.disabled", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::tapRestartRequested, "tap.restartRequested", BreadcrumbLevel::error,
     "keystroke-monitor"},
    {DiagnosticEvent::insertionRequested, "insert.request", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::insertionReplaced, "insert.replaced", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::insertionDispatched, "insert.dispatched", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::insertionAborted, "insert.aborted", BreadcrumbLevel::error, "insertion"},
    {DiagnosticEvent::insertionCancelled, "insert.cancelled", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::insertionSkipped, "insert.skipped", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::insertionRefused, "insert.refused", BreadcrumbLevel::info, ""},
    {DiagnosticEvent::restartFailed, "app.restartFailed", BreadcrumbLevel::error, "app"},
    {DiagnosticEvent::patternInvalid, "trigger.patternInvalid", BreadcrumbLevel::error, "trigger"},
    {DiagnosticEvent::usageSaveFailed, "data.usageSaveFailed", BreadcrumbLevel::error,
     "local-data"},
    {DiagnosticEvent::choiceLoadFailed, "data.choiceLoadFailed", BreadcrumbLevel::error,
     "local-data"},
    {DiagnosticEvent::usageLoadFailed, "data.usageLoadFailed", BreadcrumbLevel::error,
     "local-data"},
    {DiagnosticEvent::historySaveFailed, "data.historySaveFailed", BreadcrumbLevel::error,
     "local-data"},
    {DiagnosticEvent::historyLoadFailed, "data.historyLoadFailed", BreadcrumbLevel::error,
     "local-data"},
};

TEST(DiagnosticEvent, CarriesItsRawValueAndAttributesInCaseOrder) {
    ASSERT_EQ(allDiagnosticEvents().size(), kTable.size());
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        const auto &row = kTable[i];
        SCOPED_TRACE(std::string(row.raw));
        EXPECT_EQ(allDiagnosticEvents()[i], row.event);
        EXPECT_EQ(static_cast<std::size_t>(row.event), i);
        EXPECT_EQ(rawValue(row.event), row.raw);
        EXPECT_EQ(parseDiagnosticEvent(row.raw), row.event);
        EXPECT_EQ(breadcrumbLevel(row.event), row.level);
        EXPECT_EQ(reportsError(row.event), !row.feature.empty());
        EXPECT_EQ(feature(row.event), row.feature);
    }
}

DebugEvent::Field plainField(std::string key, std::string value) {
    return {std::move(key), std::move(value), false, std::nullopt};
}
DebugEvent::Field sensitiveField(std::string key, std::string value) {
    return {std::move(key), std::move(value), true, std::nullopt};
}

struct MappingCase {
    std::string_view name;
    DebugEvent debugEvent;
    std::optional<DiagnosticEvent> expected;
};
class DiagnosticEventMappingTest : public testing::TestWithParam<MappingCase> {};
TEST_P(DiagnosticEventMappingTest, MapsDebugEvents) {
    EXPECT_EQ(diagnosticEventFor(GetParam().debugEvent), GetParam().expected);
}

DebugEvent named(std::string name, std::vector<DebugEvent::Field> fields = {},
                 DebugEvent::Level level = DebugEvent::Level::info) {
    return {WallTime{}, std::move(name), level, std::move(fields)};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DiagnosticEventMappingTest,
    testing::Values(
        MappingCase{"tapDisabled", named("tap.disabled"), DiagnosticEvent::tapDisabled},
        MappingCase{"otherCase", named("Tap.Disabled"), std::nullopt},
        MappingCase{"trailingBlank", named("tap.disabled "), std::nullopt},
        MappingCase{"insertRequest", named("insert.request"), DiagnosticEvent::insertionRequested},
        MappingCase{"resultReplaced", named("insert.result", {plainField("result", "replaced")}),
                    DiagnosticEvent::insertionReplaced},
        MappingCase{"sensitiveResultPassedOver",
                    named("insert.result",
                          {sensitiveField("result", "replaced"), plainField("result", "aborted")}),
                    DiagnosticEvent::insertionAborted},
        MappingCase{"onlySensitiveResult",
                    named("insert.result", {sensitiveField("result", "aborted")}), std::nullopt},
        MappingCase{"resultRequest", named("insert.result", {plainField("result", "request")}),
                    std::nullopt},
        MappingCase{"resultUnknown", named("insert.result", {plainField("result", "exploded")}),
                    std::nullopt},
        MappingCase{"noResult", named("insert.result"), std::nullopt},
        MappingCase{"outcomeNameDirectly", named("insert.replaced"), std::nullopt},
        MappingCase{"startedNeverFromTheLog", named("diagnostics.started"), std::nullopt},
        MappingCase{"infoLevelErrorStillMaps", named("data.usageLoadFailed"),
                    DiagnosticEvent::usageLoadFailed},
        MappingCase{"unrelated", named("trigger.start"), std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
