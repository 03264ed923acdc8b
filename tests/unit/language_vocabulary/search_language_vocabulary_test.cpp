/*
 * Checks how emoji vocabularies for one language are loaded from compressed resource files and
 * parsed into entries of label, tags and shortcodes. The load tests write bytes into a temporary
 * folder, call load with a language code and look at whether a vocabulary comes back. The parse
 * tests hand JSON text over directly, so they can pin down which malformed values cost an entry,
 * which only cost a list, and which spellings German adds. The last test runs load over the
 * shipped resources and so ties the language table to the real files.
 */
#include "catalog/search_language_vocabulary.h"

#include "catalog/search_language.h"
#include "foundation/file_io.h"
#include "foundation/lzfse.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tavlo {
namespace {

using Entry = SearchLanguageVocabulary::Entry;
using Strings = std::vector<std::string>;

// A private folder of resource files, removed afterwards.
class ResourceFolder {
public:
    ResourceFolder() {
        // Two random numbers go into the name so that test processes running side by side are very
        // unlikely to share a folder.
        std::random_device device;
        path_ = std::filesystem::temp_directory_path() /
                ("tavlo-vocabulary-" + std::to_string(device()) + std::to_string(device()));
        std::filesystem::create_directories(path_);
    }
    ~ResourceFolder() {
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the test process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder in its own destructor while the original still needs it.
    ResourceFolder(const ResourceFolder &) = delete;
    ResourceFolder &operator=(const ResourceFolder &) = delete;

    void write(const std::string &relativePath, std::string_view bytes) const {
        const auto target = path_ / relativePath;
        std::filesystem::create_directories(target.parent_path());
        // When this fails it returns from write alone, so the calling test carries on, already
        // marked as failed.
        ASSERT_TRUE(writeFileAtomically(target, bytes).has_value());
    }
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::string kSmallFile = R"({"1F600":["grinsendes Gesicht",["Gesicht","grinsen"],["grinsen"]]})";

struct LoadCase {
    std::string name;
    std::string code;
    std::string fileName; // written into the folder with `bytes`
    std::string bytes;
    bool loads;
};

class SearchLanguageVocabularyLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(SearchLanguageVocabularyLoad, LoadsOnlyReadableFilesOfKnownLanguages) {
    const auto &row = GetParam();
    const ResourceFolder folder;
    folder.write(row.fileName, row.bytes);
    const auto vocabulary = SearchLanguageVocabulary::load(row.code, folder.path());
    EXPECT_EQ(vocabulary.has_value(), row.loads);
}

// Must stay below kSmallFile: globals of one source file are initialised in the order of their
// definition, so encoding earlier would read a string not yet built.
const auto kCompressed = Lzfse::encode(kSmallFile);

// Each refused row differs from the readable one in a single respect. For unknown codes the file
// does exist under the matching name, so the refusal has to come from the code and not from a
// missing file. Cutting 6 bytes removes the 4-byte end marker and 2 bytes before it. In
// valueNotArray one bad value refuses the whole file, although the entry before it is good.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchLanguageVocabularyLoad,
    testing::Values(
        LoadCase{"readable", "nl", "search-language-nl.lzfse", kCompressed, true},
        LoadCase{"otherLanguagesFile", "nl", "search-language-fi.lzfse", kCompressed, false},
        LoadCase{"codeNotInTable", "xx", "search-language-xx.lzfse", kCompressed, false},
        LoadCase{"codeInOtherCase", "DE", "search-language-DE.lzfse", kCompressed, false},
        // Without the table check this code would reach a file outside the file name pattern.
        LoadCase{"codeWithPath", "../de", "search-language-../de.lzfse", kCompressed, false},
        LoadCase{"uncompressedJson", "nl", "search-language-nl.lzfse", kSmallFile, false},
        LoadCase{"truncatedStream", "nl", "search-language-nl.lzfse",
                 kCompressed.substr(0, kCompressed.size() - 6), false},
        LoadCase{"notJson", "nl", "search-language-nl.lzfse", Lzfse::encode("{\"1F600\": ["),
                 false},
        LoadCase{"topLevelArray", "nl", "search-language-nl.lzfse", Lzfse::encode("[[\"a\",[],[]]]"),
                 false},
        LoadCase{"valueNotArray", "nl", "search-language-nl.lzfse",
                 Lzfse::encode(R"({"1F600":["a",[],[]],"1F601":"b"})"), false}),
    [](const auto &row) { return row.param.name; });

TEST(SearchLanguageVocabulary, NeedsResourceDirectory) {
    EXPECT_FALSE(SearchLanguageVocabulary::load("de", std::nullopt).has_value());
}

TEST(SearchLanguageVocabulary, MissingFileGivesNothing) {
    const ResourceFolder folder;
    EXPECT_FALSE(SearchLanguageVocabulary::load("de", folder.path()).has_value());
}

TEST(SearchLanguageVocabulary, ReadsEntriesOfLoadedFile) {
    const ResourceFolder folder;
    folder.write("search-language-nl.lzfse", kCompressed);
    const auto vocabulary = SearchLanguageVocabulary::load("nl", folder.path());
    ASSERT_TRUE(vocabulary.has_value());
    EXPECT_EQ(vocabulary->code, "nl");
    ASSERT_EQ(vocabulary->entries.size(), 1u);
    EXPECT_EQ(vocabulary->entries.at("1F600"),
              (Entry{"grinsendes Gesicht", {"Gesicht", "grinsen"}, {"grinsen"}}));
}

// One value to parse; an empty expected means that the entry is left out while the vocabulary
// itself still parses.
struct EntryCase {
    std::string name;
    std::string value; // the JSON array under hexcode "1F600"
    std::optional<Entry> expected;
};

class SearchLanguageVocabularyEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(SearchLanguageVocabularyEntry, ReadsOrSkipsEntry) {
    const auto &row = GetParam();
    // The good neighbour 1F601 shows that a skipped entry does not take others with it.
    const auto vocabulary = SearchLanguageVocabulary::parse(
        "nl", R"({"1F601":["kept",[],[]],"1F600":)" + row.value + "}");
    ASSERT_TRUE(vocabulary.has_value());
    EXPECT_EQ(vocabulary->entries.at("1F601"), (Entry{"kept", {}, {}}));
    const auto found = vocabulary->entries.find("1F600");
    if (!row.expected) {
        EXPECT_EQ(found, vocabulary->entries.end());
    } else {
        ASSERT_NE(found, vocabulary->entries.end());
        EXPECT_EQ(found->second, *row.expected);
    }
}

// An entry needs exactly three elements and a string as label, otherwise it is skipped. A tag or
// shortcode list of the wrong kind only becomes empty, and one wrong element empties its whole
// list: ["b",2] loses "b" too. An empty label is kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, SearchLanguageVocabularyEntry,
    testing::Values(
        EntryCase{"complete", R"(["a",["b","c"],["d"]])", Entry{"a", {"b", "c"}, {"d"}}},
        EntryCase{"twoElements", R"(["a",["b"]])", std::nullopt},
        EntryCase{"fourElements", R"(["a",[],[],[]])", std::nullopt},
        EntryCase{"numberLabel", R"([1,["b"],["d"]])", std::nullopt},
        EntryCase{"tagsAsString", R"(["a","b",["d"]])", Entry{"a", {}, {"d"}}},
        EntryCase{"tagsWithNumber", R"(["a",["b",2],["d"]])", Entry{"a", {}, {"d"}}},
        EntryCase{"shortcodesAsNull", R"(["a",["b"],null])", Entry{"a", {"b"}, {}}},
        EntryCase{"emptyLabel", R"(["",[],[]])", Entry{"", {}, {}}}),
    [](const auto &row) { return row.param.name; });

TEST(SearchLanguageVocabulary, EmptyObjectIsEmptyVocabulary) {
    const auto vocabulary = SearchLanguageVocabulary::parse("nl", "{}");
    ASSERT_TRUE(vocabulary.has_value());
    EXPECT_TRUE(vocabulary->entries.empty());
}

// Respellings are lower case and follow the original tags, with the label's last: "Bär" gives
// "baer", "ÖL" gives "oel", then "Glückskäfer" gives "glueckskaefer". "Tier" and "Straße" have no
// umlaut and add nothing, and shortcodes stay as they are.
TEST(SearchLanguageVocabulary, GermanAppendsUmlautRespellingsOfTagsThenLabel) {
    const std::string json =
        R"({"1F41E":["Glückskäfer",["Bär","Tier","ÖL","Straße"],["marienkäfer"]]})";
    const auto german = SearchLanguageVocabulary::parse("de", json);
    ASSERT_TRUE(german.has_value());
    EXPECT_EQ(german->entries.at("1F41E"),
              (Entry{"Glückskäfer",
                     {"Bär", "Tier", "ÖL", "Straße", "baer", "oel", "glueckskaefer"},
                     {"marienkäfer"}}));

    // The same JSON under another code keeps its tags unchanged, so the respelling depends on the
    // language.
    const auto dutch = SearchLanguageVocabulary::parse("nl", json);
    ASSERT_TRUE(dutch.has_value());
    EXPECT_EQ(dutch->entries.at("1F41E").tags, (Strings{"Bär", "Tier", "ÖL", "Straße"}));
}

// Words without an umlaut, the empty one included, drop out of the result, so it can be shorter
// than its input. An ß alone does not count and is kept as it is: "süß" becomes "sueß".
TEST(SearchLanguageVocabulary, RespellsEveryUmlautAndKeepsDuplicates) {
    EXPECT_EQ(SearchLanguageVocabulary::umlautRespellings(
                  Strings{"Übermüdet", "süß", "Maß", "", "über", "über"}),
              (Strings{"uebermuedet", "sueß", "ueber", "ueber"}));
}

TEST(SearchLanguageVocabulary, EveryShippedLanguageLoads) {
    const std::filesystem::path resources = TAVLO_RESOURCE_SOURCE_DIR;
    for (const auto &language : SearchLanguage::all()) {
        const auto vocabulary = SearchLanguageVocabulary::load(language.code, resources);
        ASSERT_TRUE(vocabulary.has_value()) << language.code;
        EXPECT_GT(vocabulary->entries.size(), 1500u) << language.code;
        // A missing 1F600 makes at() throw, which fails the test as well.
        EXPECT_FALSE(vocabulary->entries.at("1F600").label.empty()) << language.code;
    }
}

} // namespace
} // namespace tavlo
