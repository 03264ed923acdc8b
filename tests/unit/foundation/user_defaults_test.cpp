#include "foundation/file_io.h"
#include "foundation/user_defaults.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tavlo {
namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        auto pattern = (std::filesystem::temp_directory_path() / "tavlo-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

TEST(UserDefaults, TypedReadersAnswerOnlyForTheStoredType) {
    InMemoryUserDefaults defaults;
    defaults.set("count", std::int64_t{3});
    defaults.set("name", std::string("colon"));
    EXPECT_EQ(defaults.integer("count"), 3);
    EXPECT_EQ(defaults.doubleValue("count"), 3.0);
    EXPECT_EQ(defaults.string("count"), std::nullopt);
    EXPECT_EQ(defaults.integer("name"), std::nullopt);
    EXPECT_EQ(defaults.boolValue("missing"), std::nullopt);
}

TEST(UserDefaults, ObserversHearOnlyRealChangesOfTheirKey) {
    InMemoryUserDefaults defaults;
    int themeChanges = 0;
    const auto connection = defaults.observe("theme", [&] { ++themeChanges; });
    defaults.set("theme", std::string("dark"));
    defaults.set("theme", std::string("dark"));
    defaults.set("other", true);
    defaults.remove("theme");
    defaults.remove("theme");
    EXPECT_EQ(themeChanges, 2);
}

TEST(JsonFileUserDefaults, RoundTripsEveryTypeThroughTheFile) {
    TemporaryFolder folder;
    const auto path = folder.path() / "config" / "defaults.json";
    {
        JsonFileUserDefaults defaults(path);
        defaults.set("flag", true);
        defaults.set("count", std::int64_t{-7});
        defaults.set("ratio", 2.0);
        defaults.set("name", std::string("\u00E9t\u00E9"));
        defaults.set("list", std::vector<std::string>{"a", "b"});
        defaults.setDataText("blob", "[{\"x\":1}]");
        EXPECT_FALSE(defaults.lastSaveFailed());
    }
    JsonFileUserDefaults reread(path);
    EXPECT_FALSE(reread.loadProblem().has_value());
    EXPECT_EQ(reread.boolValue("flag"), true);
    EXPECT_EQ(reread.integer("count"), -7);
    // A double that happens to be whole stays a double.
    EXPECT_EQ(reread.integer("ratio"), std::nullopt);
    EXPECT_EQ(reread.doubleValue("ratio"), 2.0);
    EXPECT_EQ(reread.string("name"), "\u00E9t\u00E9");
    EXPECT_EQ(reread.stringList("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reread.dataText("blob"), "[{\"x\":1}]");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(JsonFileUserDefaults, DamagedFileIsMovedAsideNotOverwritten) {
    TemporaryFolder folder;
    const auto path = folder.path() / "defaults.json";
    ASSERT_TRUE(writeFileAtomically(path, "{\"favoriteEmojiIDs\": [\"emoji_1f600\"").has_value());
    JsonFileUserDefaults defaults(path);
    ASSERT_TRUE(defaults.loadProblem().has_value());
    EXPECT_EQ(defaults.loadProblem()->error, "unparsable");
    const auto keptAs = defaults.loadProblem()->keptAs;
    ASSERT_FALSE(keptAs.empty());
    defaults.set("theme", std::string("dark"));
    EXPECT_EQ(readFile(keptAs).value(), "{\"favoriteEmojiIDs\": [\"emoji_1f600\"");
    EXPECT_EQ(JsonFileUserDefaults(path).string("theme"), "dark");
}

} // namespace tavlo
