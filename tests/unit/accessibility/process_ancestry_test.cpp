#include "accessibility/process_ancestry.h"

#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tavlo {
namespace {

// A browser's page process three generations below its window's process, beside a process of
// another application; each lineage nearest first, as read from the running processes.
const ProcessAncestor kTreeInit{1, 1, false};
const ProcessAncestor kTreeSession{900, 50, false};
const ProcessAncestor kTreeBrowser{1000, 100, false};
const ProcessAncestor kTreeLauncher{1010, 110, true};
const ProcessAncestor kTreeNamespace{1011, 111, true};
const ProcessAncestor kTreePage{1012, 112, false};
const ProcessAncestor kTreeOther{2000, 200, false};
const ProcessAncestor kTreeOrphan{3000, 300, false};

struct ProcessTreeCase {
    std::string_view name;
    ProcessLineage lineage;
    std::int32_t root;
    bool expected;
};

class ProcessTreeTest : public testing::TestWithParam<ProcessTreeCase> {};

TEST_P(ProcessTreeTest, TellsWhetherAProcessBelongsToATree) {
    EXPECT_EQ(isInProcessTree(GetParam().lineage, GetParam().root), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProcessTreeTest,
    testing::Values(
        ProcessTreeCase{"itself", {kTreeBrowser, kTreeSession, kTreeInit}, 1000, true},
        ProcessTreeCase{
            "child", {kTreeLauncher, kTreeBrowser, kTreeSession, kTreeInit}, 1000, true},
        ProcessTreeCase{
            "greatGrandchild",
            {kTreePage, kTreeNamespace, kTreeLauncher, kTreeBrowser, kTreeSession, kTreeInit},
            1000,
            true},
        ProcessTreeCase{
            "parentIsNoDescendant", {kTreeBrowser, kTreeSession, kTreeInit}, 1012, false},
        ProcessTreeCase{"sibling", {kTreeOther, kTreeSession, kTreeInit}, 1000, false},
        ProcessTreeCase{"orphan", {kTreeOrphan, kTreeInit}, 1000, false},
        ProcessTreeCase{"initIsNoRoot", {kTreeOrphan, kTreeInit}, 1, false},
        // A parent whose number was reused ended the lineage where it was read.
        ProcessTreeCase{"lineageCutAtAReusedNumber", {kTreeLauncher}, 1000, false},
        ProcessTreeCase{"noLineage", {}, 1000, false}),
    [](const auto &row) { return std::string(row.param.name); });

// The processes running now: this test belongs to its parent's tree, and not the other way round.
TEST(ProcessTree, ReadsTheRunningProcesses) {
    const auto self = static_cast<std::int32_t>(::getpid());
    const auto parent = static_cast<std::int32_t>(::getppid());
    if (parent > 1) {
        EXPECT_TRUE(isInProcessTree(self, parent));
        EXPECT_FALSE(isInProcessTree(parent, self));
    }
    EXPECT_TRUE(isInProcessTree(self, self));
    EXPECT_FALSE(isInProcessTree(0, self));
}

} // namespace
} // namespace tavlo
