/*
 * Checks the decision whether a window and an accessibility connection come from one sandbox
 * launch, and the reading of process ancestry that it rests on. Hand-built lineages, ordered from
 * a process up to init, go through the decision in a table. A second table covers the parsing of a
 * single stat line into number, start time, bubblewrap mark and parent. The last tests read the
 * running test process itself, so they depend on a real /proc and on being started outside a
 * sandbox.
 */
#include "accessibility/sandbox_launch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "accessibility/sandbox_identity.h"
#include "foundation/process_handle.h"

namespace tavlo {
namespace {

// A desktop as Flatpak leaves it: the session (1, 900) starts this program (1500) and a shell
// (2000); the shell ran `flatpak run`, which started the proxy's bubblewrap (3100) and then became
// the application's bubblewrap (3000); each bubblewrap's first process in its namespace (3001,
// 3101) starts the application (3002) and the proxy (3102). A spoofer (4002) runs in a namespace
// of its own, started by the same shell through bubblewrap (4000, 4001).
const ProcessAncestor kInit{1, 10, false};
// Each entry holds the process number, its start time and whether it is bubblewrap. Number and
// start time belong together, since the system hands out numbers again.
const ProcessAncestor kSession{900, 200, false};
const ProcessAncestor kProgram{1500, 300, false};
const ProcessAncestor kShell{2000, 400, false};
const ProcessAncestor kApplicationLauncher{3000, 500, true};
const ProcessAncestor kApplicationNamespace{3001, 510, true};
const ProcessAncestor kApplication{3002, 520, false};
const ProcessAncestor kProxyLauncher{3100, 505, true};
const ProcessAncestor kProxyNamespace{3101, 506, true};
const ProcessAncestor kProxy{3102, 507, false};
const ProcessAncestor kSpooferLauncher{4000, 600, true};
const ProcessAncestor kSpooferNamespace{4001, 601, true};
const ProcessAncestor kSpoofer{4002, 602, false};

// This program's own ancestry: what it shares with the others, here the session and init, says
// nothing about a common sandbox.
const ProcessLineage kOurs{kProgram, kSession, kInit};
const ProcessLineage kWindow{
    kApplication, kApplicationNamespace, kApplicationLauncher, kShell, kSession, kInit};
// Holds the application's launcher (3000) above the proxy's own (3100), because 3000 started 3100
// before it became the application's bubblewrap. That entry is the link to kWindow.
const ProcessLineage kProxyLineage{kProxy, kProxyNamespace, kProxyLauncher, kApplicationLauncher,
                                   kShell, kSession,        kInit};

struct LaunchCase {
    std::string_view name;
    ProcessLineage window;
    ProcessLineage connection;
    ProcessLineage ours;
    bool expected;
};

class LaunchedTogetherTest : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchedTogetherTest, OnlyProcessesOfOneSandboxLaunch) {
    const auto &row = GetParam();
    EXPECT_EQ(launchedTogether(row.window, row.connection, row.ours), row.expected);
}

// A match needs a shared bubblewrap ancestor that is not an ancestor of this program too. Window
// and proxy share {3000, 500}, which kOurs lacks, so they match in either order. The spoofer
// shares only the shell and what is above it, none of them bubblewrap. In the row with the reused
// number, {3000, 800} is another process than {3000, 500}, which leaves only the session and init
// in common. Empty or shortened lineages share nothing and give false.
INSTANTIATE_TEST_SUITE_P(
    Lineages, LaunchedTogetherTest,
    testing::Values(
        LaunchCase{"theProxyFlatpakStartedBeforeBecomingTheApplicationsBubblewrap", kWindow,
                   kProxyLineage, kOurs, true},
        LaunchCase{"eitherWayRound", kProxyLineage, kWindow, kOurs, true},
        LaunchCase{"twoProcessesOfOneSandbox",
                   kWindow,
                   {{3003, 530, false},
                    kApplicationNamespace,
                    kApplicationLauncher,
                    kShell,
                    kSession,
                    kInit},
                   kOurs,
                   true},
        LaunchCase{"aSpooferStartedByTheSameShell",
                   kWindow,
                   {kSpoofer, kSpooferNamespace, kSpooferLauncher, kShell, kSession, kInit},
                   kOurs,
                   false},
        LaunchCase{"aSpooferStartedByTheSession",
                   kWindow,
                   {{5000, 700, false}, kSession, kInit},
                   kOurs,
                   false},
        LaunchCase{"aSandboxThatStartedThisProgramToo",
                   {kApplication, kApplicationLauncher, kInit},
                   {kProxy, kApplicationLauncher, kInit},
                   {kProgram, kApplicationLauncher, kInit},
                   false},
        LaunchCase{"aCommonAncestorThatIsNoBubblewrap",
                   {kApplication, kShell, kInit},
                   {kProxy, kShell, kInit},
                   kOurs,
                   false},
        LaunchCase{"theNumberOfTheLauncherTakenByAnotherProcess",
                   kWindow,
                   {kProxy, kProxyNamespace, kProxyLauncher, {3000, 800, true}, kSession, kInit},
                   kOurs,
                   false},
        LaunchCase{"aLineageThatEndedEarly", kWindow, {kProxy, kProxyNamespace}, kOurs, false},
        LaunchCase{"noLineage", kWindow, {}, kOurs, false},
        LaunchCase{"noWindowLineage", {}, kProxyLineage, kOurs, false}),
    [](const auto &row) { return std::string(row.param.name); });

struct StatCase {
    std::string_view name;
    std::string_view stat;
    std::optional<ProcessStat> expected;
};

// Lives in the unnamed namespace, where argument-dependent lookup from inside gtest would not find
// it; the test therefore compares within EXPECT_TRUE and prints the values itself.
bool operator==(const ProcessStat &a, const ProcessStat &b) {
    return a.process == b.process && a.parent == b.parent;
}

class ProcessStatTest : public testing::TestWithParam<StatCase> {};

TEST_P(ProcessStatTest, ReadsNumberParentStartAndName) {
    const auto parsed = parseProcessStat(GetParam().stat);
    // Stops the test when only one side has a value, so that the expected value can be
    // dereferenced below whenever parsed holds one.
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
    if (parsed) {
        EXPECT_TRUE(*parsed == *GetParam().expected)
            << parsed->process.process << " " << parsed->parent << " " << parsed->process.startTime;
    }
}

// The parent is the 4th field and the start time the 22nd, here 3000 and 510. The name may itself
// hold spaces and parentheses, so it ends at the last closing one: in "77 (a) S 1 (b)) S 3000" a
// cut at the first would give parent 1 instead of 3000. Only the exact name bwrap sets the mark,
// and parent 0 is valid for the first process.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProcessStatTest,
    testing::Values(
        StatCase{
            "bubblewrap",
            "3001 (bwrap) S 3000 3001 3001 0 -1 4194560 207 0 0 0 0 0 0 0 20 0 1 0 510 2568192 215 "
            "18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 3 0 0 0 0 0\n",
            ProcessStat{{3001, 510, true}, 3000}},
        StatCase{"aNameWithSpacesAndParentheses",
                 "77 (a) S 1 (b)) S 3000 3001 3001 0 -1 4194560 207 0 0 0 0 0 0 0 20 0 1 0 510 1 2",
                 ProcessStat{{77, 510, false}, 3000}},
        StatCase{"aNameThatOnlyStartsWithBwrap",
                 "78 (bwrap2) S 3000 3001 3001 0 -1 4194560 207 0 0 0 0 0 0 0 20 0 1 0 510 1 2",
                 ProcessStat{{78, 510, false}, 3000}},
        StatCase{"theFirstProcess",
                 "1 (init) S 0 1 1 0 -1 4194560 207 0 0 0 0 0 0 0 20 0 1 0 5 1 2",
                 ProcessStat{{1, 5, false}, 0}},
        StatCase{"cutShort", "3001 (bwrap) S 3000 3001", std::nullopt},
        StatCase{"noName", "3001 bwrap S 3000", std::nullopt},
        StatCase{"aParentThatIsNoNumber",
                 "3001 (bwrap) S x 3001 3001 0 -1 4194560 207 0 0 0 0 0 0 0 20 0 1 0 510 1 2",
                 std::nullopt},
        StatCase{"empty", "", std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ProcessLineage, IsThisProcessThenItsParentsEachStartedNoLater) {
    const auto lineage = readProcessLineage(static_cast<std::int32_t>(::getpid()));
    // Must stop the test on failure, as the next lines index the first two entries.
    ASSERT_GE(lineage.size(), 2U);
    EXPECT_EQ(lineage[0].process, ::getpid());
    EXPECT_EQ(lineage[1].process, ::getppid());
    for (std::size_t i = 1; i < lineage.size(); ++i) {
        // Equal times are allowed, because a parent and its child can start within the same clock
        // tick. A later time would mean that the parent's number now belongs to another process.
        EXPECT_LE(lineage[i].startTime, lineage[i - 1].startTime);
    }
    EXPECT_LE(lineage.size(), kLongestLineage);
    EXPECT_TRUE(readProcessLineage(0).empty());
}

TEST(SandboxIdentity, ThisProcessRunsInNoSandbox) {
    const auto handle = ProcessHandle::open(static_cast<std::int32_t>(::getpid()));
    // The handle is dereferenced next, so a failed open has to end the test here.
    ASSERT_TRUE(handle);
    EXPECT_EQ(readSandboxIdentity(*handle), std::nullopt);
}

} // namespace
} // namespace tavlo
