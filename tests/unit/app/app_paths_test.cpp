#include "app/app_paths.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace tavlo {

namespace {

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
                                  {"XDG_RUNTIME_DIR", "/run/user/1000"}});
    EXPECT_EQ(paths.defaultsFile(), "/cfg/io.orvane.tavlo/defaults.json");
    EXPECT_EQ(paths.debugLogDirectory(), "/state/io.orvane.tavlo/DebugLog");
    EXPECT_EQ(paths.runtimeDirectory(), "/run/user/1000/io.orvane.tavlo");
}

// Unset, empty and relative values are all ignored, as the base-directory rules say.
TEST(AppPaths, FallsBackToHomeForUnusableVariables) {
    const auto paths = pathsWith(
        {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", "relative/state"}});
    EXPECT_EQ(paths.defaultsFile(), "/home/ada/.config/io.orvane.tavlo/defaults.json");
    EXPECT_EQ(paths.debugLogDirectory(), "/home/ada/.local/state/io.orvane.tavlo/DebugLog");
    const auto runtime = paths.runtimeDirectory().string();
    EXPECT_EQ(runtime.rfind("/tmp/io.orvane.tavlo-", 0), 0u) << runtime;
}

TEST(AppPaths, PreviewRunOnlyForExactlyOne) {
    EXPECT_TRUE(pathsWith({{"TAVLO_PREVIEW", "1"}}).isPreviewRun());
    EXPECT_FALSE(pathsWith({{"TAVLO_PREVIEW", "true"}}).isPreviewRun());
    EXPECT_FALSE(pathsWith({{"TAVLO_PREVIEW", " 1"}}).isPreviewRun());
    EXPECT_FALSE(pathsWith({}).isPreviewRun());
}

} // namespace tavlo
