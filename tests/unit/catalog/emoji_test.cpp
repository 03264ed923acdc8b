#include "catalog/emoji.h"

#include <limits>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "personal/skin_tone_preference.h"

namespace tavlo {
namespace {

Json record(std::string_view extra = "") {
    auto text =
        std::string(R"({"hexcode":"1F44D","emoji":"👍","label":"thumbs up","version":0.6,"type":1)");
    text += extra;
    text += "}";
    return Json::parse(text);
}

TEST(Emoji, DerivesLowerCaseIdFromHexcode) {
    EXPECT_EQ(Emoji("1F44D-1F3FB", "", "").id, "emoji_1f44d-1f3fb");
    EXPECT_EQ(Emoji::decode(record()).value().id, "emoji_1f44d");
}

struct DecodeCase {
    std::string name;
    std::string extra; // appended members
    bool decodes;
    std::vector<std::string> shortcodes;
    std::vector<std::string> tags;
};

class EmojiDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(EmojiDecoding, ReadsListsLenientlyOrStrictly) {
    const auto decoded = Emoji::decode(record(GetParam().extra));
    ASSERT_EQ(decoded.has_value(), GetParam().decodes);
    if (decoded) {
        EXPECT_EQ(decoded->shortcodes, GetParam().shortcodes);
        EXPECT_EQ(decoded->tags, GetParam().tags);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiDecoding,
    testing::Values(DecodeCase{"shortcodeList", R"(,"shortcodes":["a","b"])", true, {"a", "b"}, {}},
                    DecodeCase{"shortcodeString", R"(,"shortcodes":"yes")", true, {"yes"}, {}},
                    DecodeCase{"shortcodeNumber", R"(,"shortcodes":3)", true, {}, {}},
                    DecodeCase{"shortcodeNull", R"(,"shortcodes":null)", true, {}, {}},
                    DecodeCase{"tagsList", R"(,"tags":["like"])", true, {}, {"like"}},
                    DecodeCase{"tagsNull", R"(,"tags":null)", true, {}, {}},
                    DecodeCase{"tagsString", R"(,"tags":"like")", false, {}, {}},
                    DecodeCase{"tagsMixed", R"(,"tags":["like",1])", false, {}, {}},
                    DecodeCase{"groupString", R"(,"group":"1")", false, {}, {}},
                    DecodeCase{"skinMissingVersion",
                               R"(,"skins":[{"label":"l","hexcode":"h","emoji":"e","type":1}])",
                               false,
                               {},
                               {}}),
    [](const auto &row) { return row.param.name; });

TEST(Emoji, RequiresVersionTypeAndTexts) {
    for (const auto *text :
         {R"({"hexcode":"1","emoji":"x","label":"l","type":1})",
          R"({"hexcode":"1","emoji":"x","label":"l","version":1})",
          R"({"hexcode":"1","label":"l","version":1,"type":1})",
          R"({"hexcode":"1","emoji":"x","label":"l","version":"1","type":1})", R"([1])"}) {
        EXPECT_FALSE(Emoji::decode(Json::parse(text)).has_value()) << text;
    }
}

TEST(Emoji, NonFiniteVersionReadsAsZero) {
    // JSON text cannot carry it, but a document built in memory can; ranking must never see it.
    auto json = record();
    json["version"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Emoji::decode(json).value().version, 0.0);
    json["version"] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Emoji::decode(json).value().version, 0.0);
}

TEST(Emoji, ReadsToneAsNumberOrList) {
    const auto skins = Emoji::decode(record(R"(,"skins":[
        {"label":"a","hexcode":"A","emoji":"a","type":1,"version":1,"tone":3},
        {"label":"b","hexcode":"B","emoji":"b","type":1,"version":1,"tone":[2,4]},
        {"label":"c","hexcode":"C","emoji":"c","type":1,"version":1,"tone":"dark"}])"))
                           .value()
                           .skins.value();
    EXPECT_EQ(skins[0].tones, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(skins[1].tones, (std::vector<std::int64_t>{2, 4}));
    EXPECT_TRUE(skins[2].tones.empty());
}

TEST(Emoji, KeepsAbsentSkinsApartFromEmptySkins) {
    EXPECT_FALSE(Emoji::decode(record()).value().skins.has_value());
    EXPECT_FALSE(Emoji::decode(record(R"(,"skins":null)")).value().skins.has_value());
    EXPECT_TRUE(Emoji::decode(record(R"(,"skins":[])")).value().skins->empty());
}

TEST(Emoji, EqualityAndHashUseIdAlone) {
    Emoji a("1F600", "x", "Grinning");
    Emoji b("1F600", "y", "Other Label");
    b.popularityScore = 0.9;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::unordered_set<Emoji>({a, b}).size(), 1u);
    EXPECT_NE(a, Emoji("1F601", "x", "Grinning"));
}

TEST(Emoji, EncodesTheDecodedKeysInOrder) {
    const auto text =
        R"({"hexcode":"1F44D","emoji":"👍","label":"thumbs up","tags":["like"],"shortcodes":["+1"],)"
        R"("group":1,"subgroup":3,"order":100,"version":0.6,"type":1,"skins":[{"label":"l",)"
        R"("hexcode":"1F44D-1F3FB","emoji":"👍🏻","type":1,"order":101,"version":1.0,"tone":[1]}]})";
    const auto decoded = Emoji::decode(Json::parse(text)).value();
    EXPECT_EQ(decoded.encode().dump(), OrderedJson::parse(text).dump());
    const auto again = Emoji::decode(Json::parse(decoded.encode().dump())).value();
    EXPECT_EQ(again.skins, decoded.skins);
    EXPECT_EQ(again.tags, decoded.tags);
}

Emoji tonedEmoji(std::vector<std::vector<std::int64_t>> toneLists) {
    Emoji emoji("1F44D", "base", "thumbs up");
    std::vector<EmojiSkin> skins;
    for (std::size_t i = 0; i < toneLists.size(); ++i) {
        EmojiSkin skin;
        skin.emoji = "variant" + std::to_string(i);
        skin.tones = toneLists[i];
        skins.push_back(skin);
    }
    emoji.skins = std::move(skins);
    return emoji;
}

TEST(Emoji, PicksTheVariantWithExactlyTheTone) {
    const auto emoji = tonedEmoji({{1}, {5}});
    EXPECT_EQ(emoji.unicodeFor(SkinTonePreference::dark), "variant1");
    EXPECT_EQ(emoji.unicodeFor(SkinTonePreference::light), "variant0");
    EXPECT_EQ(emoji.unicodeFor(SkinTonePreference::medium), "base");
    EXPECT_EQ(emoji.unicodeFor(SkinTonePreference::none), "base");
    // Several people: never toned, even with a matching single-tone variant.
    EXPECT_EQ(tonedEmoji({{5}, {1, 5}}).unicodeFor(SkinTonePreference::dark), "base");
    EXPECT_EQ(Emoji("1F600", "plain", "").unicodeFor(SkinTonePreference::dark), "plain");
}

} // namespace
} // namespace tavlo
