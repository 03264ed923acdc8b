/*
 * Checks what may leave the machine in a crash report. A report filled with personal data goes
 * through scrub together with the identity to remove, and the result is compared as a whole with a
 * report built by hand. Further tests take single parts: exception messages, containers that end
 * up empty, and the limit on breadcrumbs. Breadcrumbs are also tested alone, through
 * filterBreadcrumb, which rebuilds or drops one, and makeBreadcrumb, which creates one from an
 * event.
 */
#include "diagnostics/crash_report_filters.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using namespace std::chrono_literals;

const WallTime kAt = WallTime(std::chrono::seconds{1767225600});

// The last path lies inside the one before it, so a path below it matches both. The expected
// values show that the inner one decides: "bin/tavlo" is what remains of the program's path.
const CrashReportIdentity kIdentity{"alice", "alices-laptop", "/home/alice",
                                    "/home/alice/apps/tavlo"};

CrashReportBreadcrumb crumb(std::string category, std::optional<std::string> message,
                            std::optional<WallTime> timestamp = kAt) {
    // The level, type and data are deliberately unlike those of a rebuilt breadcrumb, so a filter
    // that passed its input through would be caught by the comparison.
    return {std::move(category), "debug", std::move(message),
            timestamp,           "http",  {{"url", "https://example.invalid/?q=secret"}}};
}

// Everything a reporter could collect, with typed text, a field's contents, the user's name, host
// and files planted wherever they could hide.
CrashReport craftedReport() {
    CrashReport report;
    report.level = "fatal";
    report.release = "io.orvane.tavlo@1.4.0+812";
    report.dist = "812";
    report.environment = "beta";
    report.fingerprint = std::vector<std::string>{"tavlo", "insert.aborted"};
    report.user = std::map<std::string, std::string>{{"username", "alice"}, {"ip", "10.0.0.2"}};
    report.serverName = "alices-laptop";
    report.request = std::map<std::string, std::string>{{"url", "file:///home/alice/notes.txt"}};
    report.transaction = "typed: smile please";
    report.extra =
        std::map<std::string, std::string>{{"fieldContents", "Dear Bob, my PIN is 1234"}};
    report.message = "query smi in /home/alice/secret.txt";
    // Only the first and the last of these seven survive. The others fail on one point each: a
    // foreign category, free text, a name that is not an accepted event, no message, and no
    // timestamp.
    report.breadcrumbs = std::vector<CrashReportBreadcrumb>{
        crumb("tavlo", "tap.start"),
        crumb("ui.click", "tap.start"),
        crumb("tavlo", "smile please"),
        crumb("tavlo", "insert.result"),
        crumb("tavlo", std::nullopt),
        crumb("tavlo", "insert.aborted", std::nullopt),
        crumb("tavlo", "insert.aborted", kAt + 1s),
    };
    report.tags = std::map<std::string, std::string>{{"feature", "insertion"},
                                                     {"channel", "beta"},
                                                     {"query", "smile please"},
                                                     {"user", "alice"}};
    // Allowed contexts lose single keys, such as the device name and the app path, while "field"
    // and "culture" have to disappear completely. The number under "status" shows that a value
    // without any text is dropped too when its key is not allowed.
    report.contexts = std::map<std::string, CrashReportContext>{
        {"tavlo",
         {{"code", std::string("insert.aborted")},
          {"feature", std::string("insertion")},
          {"query", std::string("smile please")},
          {"status", 3.0}}},
        {"device", {{"arch", std::string("x86_64")}, {"name", std::string("alices-laptop")}}},
        {"app",
         {{"app_name", std::string("Tavlo")},
          {"app_path", std::string("/home/alice/apps/tavlo/bin/tavlo")},
          {"in_foreground", true}}},
        {"os", {{"name", std::string("Linux")}, {"home", std::string("/home/alice")}}},
        {"field", {{"text", std::string("Dear Bob, my PIN is 1234")}}},
        {"culture", {{"locale", std::string("de_DE")}}},
    };
    // The three frames stand for three kinds of path: inside the install folder, in a system
    // folder, and elsewhere in the home folder.
    report.exception = CrashReportException{
        "SIGSEGV",
        "SIGSEGV",
        {{0x1000, "tavlo::EmojiInsertion::insert", "/home/alice/apps/tavlo/bin/tavlo"},
         {0x2000, "g_main_context_dispatch", "/usr/lib/x86_64-linux-gnu/libglib-2.0.so.0"},
         {0x3000, "plugin_entry", "/home/alice/.local/lib/libspy.so"}}};
    report.threads = {{"main", true, {{0x1000, "main", "/home/alice/apps/tavlo/bin/tavlo"}}},
                      {"/home/alice/work", false, {}}};
    report.images = {{"/home/alice/apps/tavlo/bin/tavlo", "ab12", 0x400000, 0x1000},
                     {"/home/alice/.local/lib/libspy.so", "cd34", 0x7f0000, 0x100}};
    return report;
}

TEST(CrashReportScrub, RemovesEverythingThatMustNotLeave) {
    const auto scrubbed = scrub(craftedReport(), kIdentity);

    // Fields left unset here, such as user, request, message and extra, must come out just as in a
    // default-built report. A new field that may be sent has to be added both here and in
    // craftedReport.
    CrashReport expected;
    expected.level = "fatal";
    expected.release = "io.orvane.tavlo@1.4.0+812";
    expected.dist = "812";
    expected.environment = "beta";
    expected.fingerprint = std::vector<std::string>{"tavlo", "insert.aborted"};
    // Both came in with the level "debug". The level that goes out is derived from the event,
    // which is why an aborted insertion becomes "error" and a tap start "info".
    expected.breadcrumbs = std::vector<CrashReportBreadcrumb>{
        {"tavlo", "info", "tap.start", kAt, "", {}},
        {"tavlo", "error", "insert.aborted", kAt + 1s, "", {}},
    };
    expected.tags =
        std::map<std::string, std::string>{{"feature", "insertion"}, {"channel", "beta"}};
    expected.contexts = std::map<std::string, CrashReportContext>{
        {"tavlo", {{"code", std::string("insert.aborted")}, {"feature", std::string("insertion")}}},
        {"device", {{"arch", std::string("x86_64")}}},
        {"app", {{"app_name", std::string("Tavlo")}, {"in_foreground", true}}},
        {"os", {{"name", std::string("Linux")}}},
    };
    // A path below the install folder keeps its part relative to that folder, and another path
    // shrinks to its file name. Addresses and function names stay, since the stack is of no use
    // without them.
    expected.exception =
        CrashReportException{"SIGSEGV",
                             "SIGSEGV",
                             {{0x1000, "tavlo::EmojiInsertion::insert", "bin/tavlo"},
                              {0x2000, "g_main_context_dispatch", "libglib-2.0.so.0"},
                              {0x3000, "plugin_entry", "libspy.so"}}};
    // A thread whose name is a path loses the name but keeps its place in the list, even with no
    // frames.
    expected.threads = {{"main", true, {{0x1000, "main", "bin/tavlo"}}}, {"", false, {}}};
    expected.images = {{"bin/tavlo", "ab12", 0x400000, 0x1000},
                       {"libspy.so", "cd34", 0x7f0000, 0x100}};
    EXPECT_EQ(scrubbed, expected);
}

// A value that equals a known event name passes, while free text is replaced by an empty string.
// The exception itself stays, so the report still shows that there was one.
TEST(CrashReportScrub, KeepsOnlyTheOwnFixedExceptionMessages) {
    auto report = craftedReport();
    report.exception->value = "insert.aborted";
    EXPECT_EQ(scrub(report, kIdentity).exception->value, "insert.aborted");
    report.exception->value = "Invalid argument: smile please";
    EXPECT_EQ(scrub(report, kIdentity).exception->value, "");
}

// A container whose entries are all filtered out becomes nullopt rather than an empty container.
// The "tavlo" context is allowed by name, yet it goes as well once its only key has been removed.
TEST(CrashReportScrub, SetsNoneWhereNothingRemains) {
    CrashReport report;
    report.breadcrumbs = std::vector<CrashReportBreadcrumb>{crumb("http", "GET")};
    report.tags = std::map<std::string, std::string>{{"other", "x"}};
    report.contexts = std::map<std::string, CrashReportContext>{
        {"tavlo", {{"query", std::string("x")}}}, {"culture", {}}};
    const auto scrubbed = scrub(report, kIdentity);
    EXPECT_EQ(scrubbed.breadcrumbs, std::nullopt);
    EXPECT_EQ(scrubbed.tags, std::nullopt);
    EXPECT_EQ(scrubbed.contexts, std::nullopt);
}

TEST(CrashReportScrub, SendsTheLastFiftyOfOurBreadcrumbs) {
    CrashReport report;
    std::vector<CrashReportBreadcrumb> crumbs;
    for (int i = 0; i < 80; ++i) {
        crumbs.push_back(crumb("tavlo", "tap.start", kAt + std::chrono::seconds{i}));
    }
    report.breadcrumbs = crumbs;
    const auto scrubbed = scrub(report, kIdentity);
    ASSERT_TRUE(scrubbed.breadcrumbs);
    ASSERT_EQ(scrubbed.breadcrumbs->size(), 50u);
    // The crumbs are one second apart, from 0 to 79. Keeping the last 50 drops the first 30, so
    // the oldest one left is at 30 s and the newest at 79 s.
    EXPECT_EQ(scrubbed.breadcrumbs->front().timestamp, kAt + 30s);
    EXPECT_EQ(scrubbed.breadcrumbs->back().timestamp, kAt + 79s);
}

struct BreadcrumbCase {
    std::string_view name;
    CrashReportBreadcrumb input;
    // nullopt means that the breadcrumb is dropped.
    std::optional<CrashReportBreadcrumb> expected;
};
class CrashReportBreadcrumbFilterTest : public testing::TestWithParam<BreadcrumbCase> {};
TEST_P(CrashReportBreadcrumbFilterTest, KeepsOnlyOurOwnRebuilt) {
    EXPECT_EQ(filterBreadcrumb(GetParam().input), GetParam().expected);
}
// The message must equal the full text of an event: "diagnostics.started" passes, but its last
// part "started" does not. A right message does not help in a foreign category, and a missing
// message or time drops the breadcrumb instead of being filled in.
INSTANTIATE_TEST_SUITE_P(
    Rows, CrashReportBreadcrumbFilterTest,
    testing::Values(
        BreadcrumbCase{"ownEventRebuiltAsInfo", crumb("tavlo", "tap.start"),
                       CrashReportBreadcrumb{"tavlo", "info", "tap.start", kAt, "", {}}},
        BreadcrumbCase{
            "errorEventRebuiltAsError", crumb("tavlo", "data.usageSaveFailed"),
            CrashReportBreadcrumb{"tavlo", "error", "data.usageSaveFailed", kAt, "", {}}},
        BreadcrumbCase{"startedIsOurs", crumb("tavlo", "diagnostics.started"),
                       CrashReportBreadcrumb{"tavlo", "info", "diagnostics.started", kAt, "", {}}},
        BreadcrumbCase{"debugNameNotAnEvent", crumb("tavlo", "insert.result"), std::nullopt},
        BreadcrumbCase{"caseName", crumb("tavlo", "started"), std::nullopt},
        BreadcrumbCase{"freeText", crumb("tavlo", "smile please"), std::nullopt},
        BreadcrumbCase{"otherCategory", crumb("navigation", "tap.start"), std::nullopt},
        BreadcrumbCase{"noMessage", crumb("tavlo", std::nullopt), std::nullopt},
        BreadcrumbCase{"noTimestamp", crumb("tavlo", "tap.start", std::nullopt), std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(CrashReportBreadcrumb, CarriesOnlyCategoryLevelMessageAndTime) {
    // The extra parentheses around the expected breadcrumb keep the preprocessor from splitting
    // its braces into several macro arguments at the commas.
    EXPECT_EQ(makeBreadcrumb(DiagnosticEvent::tapRestartRequested, kAt),
              (CrashReportBreadcrumb{"tavlo", "error", "tap.restartRequested", kAt, "", {}}));
}

} // namespace
} // namespace tavlo
