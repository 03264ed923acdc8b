/*
 * Checks how AppPaths turns a lookup of environment variables and the path of an executable into
 * the folders the program uses. The variables come from a map instead of the real environment, so
 * the result does not depend on the machine running the tests. The first tests compare plain paths
 * and touch no disk. The resource tests build a small tree in the temporary folder, ask for the
 * resource folder from a path inside it, and remove the tree afterwards.
 */
#include "app/app_paths.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

namespace tavlo {

namespace {

// The lambda owns the map, so the returned object does not depend on the caller's argument staying
// alive. A name that is not in the map gives nullopt while an entry holding "" gives an empty
// string, which lets a test tell unset from empty. std::less<> allows find to take the string_view
// directly.
AppPaths pathsWith(std::map<std::string, std::string, std::less<>> variables) {
    return AppPaths(
        [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            if (found == variables.end()) {
                return std::nullopt;
            }
            return found->second;
        });
}

} // namespace

TEST(AppPaths, FollowsTheXdgVariables) {
    const auto paths = pathsWith({{"HOME", "/home/ada"},
                                  {"XDG_CONFIG_HOME", "/cfg"},
                                  {"XDG_STATE_HOME", "/state"},
                                  {"XDG_CACHE_HOME", "/cache"},
                                  {"XDG_RUNTIME_DIR", "/run/user/1000"}});
    // HOME is set as well, so a path under /home/ada here would mean that the XDG variable was
    // passed over.
    EXPECT_EQ(paths.cacheDirectory(), "/cache/io.orvane.tavlo");
    EXPECT_EQ(paths.defaultsFile(), "/cfg/io.orvane.tavlo/defaults.json");
    EXPECT_EQ(paths.debugLogDirectory(), "/state/io.orvane.tavlo/DebugLog");
    EXPECT_EQ(paths.runtimeDirectory(), "/run/user/1000/io.orvane.tavlo");
}

// Unset, empty and relative values are all ignored, as the base-directory rules say.
TEST(AppPaths, FallsBackToHomeForUnusableVariables) {
    // One variable is empty and one is relative, while XDG_CACHE_HOME and XDG_RUNTIME_DIR are left
    // out, so each kind of unusable value is covered.
    const auto paths = pathsWith(
        {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", "relative/state"}});
    EXPECT_EQ(paths.defaultsFile(), "/home/ada/.config/io.orvane.tavlo/defaults.json");
    EXPECT_EQ(paths.debugLogDirectory(), "/home/ada/.local/state/io.orvane.tavlo/DebugLog");
    EXPECT_EQ(paths.cacheDirectory(), "/home/ada/.cache/io.orvane.tavlo");
    const auto runtime = paths.runtimeDirectory().string();
    // rfind with position 0 can match only at the start, so this is a prefix test. What follows
    // the dash is left open.
    EXPECT_EQ(runtime.rfind("/tmp/io.orvane.tavlo-", 0), 0u) << runtime;
}

// The value is compared whole: "true" does not count, and the space in " 1" is not trimmed away.
TEST(AppPaths, PreviewRunOnlyForExactlyOne) {
    EXPECT_TRUE(pathsWith({{"TAVLO_PREVIEW", "1"}}).isPreviewRun());
    EXPECT_FALSE(pathsWith({{"TAVLO_PREVIEW", "true"}}).isPreviewRun());
    EXPECT_FALSE(pathsWith({{"TAVLO_PREVIEW", " 1"}}).isPreviewRun());
    EXPECT_FALSE(pathsWith({}).isPreviewRun());
}

namespace {

// A folder tree with an installed copy, a source tree with a build folder and two loose folders,
// some holding the catalog file. Paths in rows are relative to the tree.
struct ResourceLookupCase {
    // Also becomes part of the test's name, so it must be unique among the rows and hold only
    // characters GoogleTest accepts there.
    std::string_view name;
    std::string_view executable;
    // nullopt leaves the variable unset, "" sets it to an empty value, and anything else is joined
    // to the tree's root.
    std::optional<std::string_view> variable; // TAVLO_RESOURCES
    std::optional<std::string_view> expected;
    // Can be true with no expected folder: the variable decided the lookup, but its folder did not
    // qualify.
    bool fromEnvironment = false;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const ResourceLookupCase &row, std::ostream *out) { *out << row.name; }

class AppPathsResourceLookup : public testing::TestWithParam<ResourceLookupCase> {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-resources-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, so the pattern must be a writable
        // string and is copied to root_ only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const auto *folder : {"usr/share/tavlo", "source/resources", "loose/data"}) {
            std::filesystem::create_directories(root_ / folder);
            // The temporary stream closes at the end of this statement, so the file is complete
            // before any lookup runs.
            std::ofstream(root_ / folder / AppPaths::kResourceMarkerFile) << "[]";
        }
        // Without the catalog file these do not count.
        std::filesystem::create_directories(root_ / "source/build/share/tavlo");
        std::filesystem::create_directories(root_ / "loose/empty");
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of the fixture.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path root_;
};

// A build made outside the source tree, and the source tree's resources folder compiled in.
class AppPathsResourceLookupFallback : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-fallback-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        builtIn_ = root_ / "source" / "resources";
        elsewhere_ = root_ / "elsewhere";
        std::filesystem::create_directories(builtIn_);
        std::filesystem::create_directories(elsewhere_ / "build" / "src");
        // Only the built-in folder gets the marker file, so nothing around the executable can
        // satisfy the lookup first.
        std::ofstream(builtIn_ / AppPaths::kResourceMarkerFile) << "[]";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path root_, builtIn_, elsewhere_;
};

} // namespace

TEST_P(AppPathsResourceLookup, FindsTheFolderHoldingTheCatalog) {
    const auto &row = GetParam();
    std::map<std::string, std::string, std::less<>> variables{{"HOME", "/home/ada"}};
    if (row.variable) {
        const auto value = std::string(*row.variable);
        // An empty value is passed on as it is. Joined to root_ it would become a real, non-empty
        // path, and the row would no longer test an empty variable.
        variables.emplace("TAVLO_RESOURCES", value.empty() ? value : (root_ / value).string());
    }
    // Nothing is created at the executable's path, so the lookup has to work from the path alone.
    const auto lookup = pathsWith(variables).resourceDirectory(root_ / row.executable);
    if (row.expected) {
        ASSERT_TRUE(lookup.directory.has_value());
        EXPECT_EQ(*lookup.directory, root_ / *row.expected);
    } else {
        // The streamed value is evaluated only when the expectation fails, which is when the
        // optional holds a folder.
        EXPECT_FALSE(lookup.directory.has_value()) << *lookup.directory;
    }
    EXPECT_EQ(lookup.fromEnvironment, row.fromEnvironment);
    EXPECT_FALSE(lookup.searched.empty());
    if (lookup.directory) {
        // The search ends at the first match, so the folder found is also the last one listed as
        // searched.
        EXPECT_EQ(lookup.searched.back(), *lookup.directory);
    }
}

TEST_F(AppPathsResourceLookupFallback, BuiltInFolderIsTheLastPlaceToLook) {
    // Every variable reads as unset here, which leaves the folders near the executable and the
    // built-in one.
    const AppPaths paths([](std::string_view) { return std::optional<std::string>(); }, builtIn_);
    const auto lookup = paths.resourceDirectory(elsewhere_ / "build" / "src" / "tavlo");
    ASSERT_TRUE(lookup.directory.has_value());
    EXPECT_EQ(*lookup.directory, builtIn_);
    EXPECT_EQ(lookup.searched.back(), builtIn_);
    EXPECT_GT(lookup.searched.size(), 1u) << "the folders beside the build come first";
}

// From usr/bin the match is ../share/tavlo. The same step from source/build/src reaches
// source/build/share/tavlo, which has no catalog, so the build tree row must go on to
// source/resources.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppPathsResourceLookup,
    testing::Values(
        ResourceLookupCase{"installedBesideBin", "usr/bin/tavlo", std::nullopt, "usr/share/tavlo"},
        ResourceLookupCase{"buildTreeUsesTheSourceResources", "source/build/src/tavlo",
                           std::nullopt, "source/resources"},
        ResourceLookupCase{"variableWinsOverTheBuildTree", "source/build/src/tavlo", "loose/data",
                           "loose/data", true},
        ResourceLookupCase{"variableWithoutCatalogIsNotReplacedByAnotherCopy",
                           "source/build/src/tavlo", "loose/empty", std::nullopt, true},
        ResourceLookupCase{"emptyVariableIsUnset", "usr/bin/tavlo", "", "usr/share/tavlo"},
        ResourceLookupCase{"nothingNearALooseExecutable", "loose/bin/deep/er/tavlo", std::nullopt,
                           std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace tavlo
