#include "accessibility/process_ancestry.h"

#include <map>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tavlo {
namespace {

struct StatCase {
    std::string_view name;
    std::string_view line;
    std::optional<ProcessLineage> expected;
};

class ProcessStatTest : public testing::TestWithParam<StatCase> {};

TEST_P(ProcessStatTest, ReadsParentAndStartTime) {
    EXPECT_EQ(parseProcessStat(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProcessStatTest,
    testing::Values(
        StatCase{"plain",
                 "4242 (WebKitWebProcess) S 4200 4242 4242 0 -1 4194560 9 0 0 0 1 2 0 0 20 0 1 0 "
                 "987654 12345 67 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 3 0 0\n",
                 ProcessLineage{4200, 987654}},
        // A name of spaces and parentheses that looks like the fields that follow it.
        StatCase{"nameWithParentheses",
                 "77 (a) S 1 2 3) R 31 77 77 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 555 0 0",
                 ProcessLineage{31, 555}},
        StatCase{"endsAtStartTime", "9 (x) S 8 9 9 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 12",
                 ProcessLineage{8, 12}},
        StatCase{"tooFewFields", "9 (x) S 8 9 9 0 -1 0 0 0 0 0 0 0 0 0 20 0 1", std::nullopt},
        StatCase{"parentNotANumber", "9 (x) S 8a 9 9 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 12",
                 std::nullopt},
        StatCase{"negativeParent", "9 (x) S -3 9 9 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 12",
                 std::nullopt},
        StatCase{"doubleSpace", "9 (x) S  8 9 9 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 12", std::nullopt},
        StatCase{"noName", "9 x S 8 9 9 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 12", std::nullopt},
        StatCase{"empty", "", std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// A browser's page process three generations below its window's process, beside a process of
// another application.
const std::map<std::int32_t, ProcessLineage> kProcesses{
    {1, {0, 1}},         {900, {1, 50}},      // the desktop session
    {1000, {900, 100}},                       // the browser, which made the window
    {1010, {1000, 110}},                      // the sandbox launcher
    {1011, {1010, 111}}, {1012, {1011, 112}}, // the page
    {2000, {900, 200}},                       // another application
    {3000, {1, 300}},                         // an orphan
    {4000, {4000, 400}},                      // a process naming itself its parent
};

[[nodiscard]] std::optional<ProcessLineage> known(std::int32_t process) {
    const auto found = kProcesses.find(process);
    return found == kProcesses.end() ? std::nullopt : std::optional(found->second);
}

struct TreeCase {
    std::string_view name;
    std::int32_t process;
    std::int32_t root;
    bool expected;
};

class ProcessTreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(ProcessTreeTest, TellsWhetherAProcessBelongsToATree) {
    EXPECT_EQ(isInProcessTree(GetParam().process, GetParam().root, known), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcessTreeTest,
                         testing::Values(TreeCase{"itself", 1000, 1000, true},
                                         TreeCase{"child", 1010, 1000, true},
                                         TreeCase{"greatGrandchild", 1012, 1000, true},
                                         TreeCase{"parentIsNoDescendant", 1000, 1012, false},
                                         TreeCase{"sibling", 2000, 1000, false},
                                         TreeCase{"orphan", 3000, 1000, false},
                                         TreeCase{"initIsNoRoot", 3000, 1, false},
                                         TreeCase{"selfParent", 4000, 900, false},
                                         TreeCase{"unknownProcess", 5000, 1000, false},
                                         TreeCase{"noProcess", 0, 1000, false}),
                         [](const auto &row) { return std::string(row.param.name); });

// A parent number reused by a process started after the child is not the child's parent.
TEST(ProcessTree, ParentStartedAfterTheChildIsAReusedNumber) {
    const std::map<std::int32_t, ProcessLineage> reused{{1000, {900, 500}}, {1010, {1000, 110}}};
    const auto lineageOf = [&](std::int32_t process) -> std::optional<ProcessLineage> {
        const auto found = reused.find(process);
        return found == reused.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_FALSE(isInProcessTree(1010, 1000, lineageOf));
}

// A chain longer than the generations looked up ends without an answer of descent.
TEST(ProcessTree, GivesUpPastTheGenerationLimit) {
    const auto lineageOf = [](std::int32_t process) -> std::optional<ProcessLineage> {
        return ProcessLineage{process - 1, static_cast<std::uint64_t>(process)};
    };
    EXPECT_TRUE(isInProcessTree(100 + kMaximumProcessGenerations, 100, lineageOf));
    EXPECT_FALSE(isInProcessTree(101 + kMaximumProcessGenerations, 100, lineageOf));
}

// The processes running now: this test belongs to its parent's tree, and not the other way round.
TEST(ProcessTree, ReadsTheRunningProcesses) {
    const auto self = static_cast<std::int32_t>(::getpid());
    const auto parent = static_cast<std::int32_t>(::getppid());
    const auto lineage = readProcessLineage(self);
    ASSERT_TRUE(lineage);
    EXPECT_EQ(lineage->parent, parent);
    if (parent > 1) {
        EXPECT_TRUE(isInProcessTree(self, parent));
        EXPECT_FALSE(isInProcessTree(parent, self));
    }
    EXPECT_FALSE(readProcessLineage(0));
}

} // namespace
} // namespace tavlo
