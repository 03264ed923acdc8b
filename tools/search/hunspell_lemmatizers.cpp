/*
 * Looks up base forms of words in Hunspell dictionaries found in one directory. English and the
 * secondary languages share the same opening check and the same choice of stem, but differ in when
 * they load: the English factory opens its dictionary when called and returns null if that fails,
 * while the other factory always returns an object that loads each language on demand. There a
 * failed load shows only as a word without a base form.
 */
#include "hunspell_lemmatizers.h"

#include <hunspell.hxx>

#include <map>
#include <optional>
#include <string>
#include <system_error>

namespace tavlo {
namespace {

// One dictionary, opened only when both its files exist and it reads UTF-8 (our text is UTF-8).
std::unique_ptr<Hunspell> openDictionary(const std::filesystem::path &directory, const std::string &name) {
    const auto aff = directory / (name + ".aff");
    const auto dic = directory / (name + ".dic");
    // The overloads taking an error code report a path that cannot be examined as "not a regular
    // file" instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(aff, error) || !std::filesystem::is_regular_file(dic, error)) {
        return nullptr;
    }
    auto dictionary = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    // The encoding is known only once the dictionary is loaded, so one in another encoding is
    // loaded and then dropped.
    if (dictionary->get_dict_encoding() != "UTF-8") {
        return nullptr;
    }
    return dictionary;
}

// Hunspell can list the word itself among its stems, and that is skipped: stems {"left", "leave"}
// for "left" would give "leave". No stems at all and no differing stem both give nullopt.
std::optional<std::string> firstOtherStem(Hunspell &dictionary, std::string_view word) {
    const std::string text(word);
    for (auto &stem : dictionary.stem(text)) {
        if (stem != text) {
            return std::move(stem);
        }
    }
    return std::nullopt;
}

class HunspellEnglishLemmatizer final : public EnglishLemmatizing {
public:
    explicit HunspellEnglishLemmatizer(std::unique_ptr<Hunspell> dictionary) : dictionary_(std::move(dictionary)) {}
    std::optional<std::string> lemma(std::string_view word) override { return firstOtherStem(*dictionary_, word); }

private:
    std::unique_ptr<Hunspell> dictionary_;
};

// The result is the base name of the two files, so german leads to de_DE.aff and de_DE.dic.
const char *dictionaryName(LemmaLanguage language) {
    switch (language) {
    case LemmaLanguage::german:
        return "de_DE";
    case LemmaLanguage::spanish:
        return "es_ES";
    case LemmaLanguage::french:
        return "fr_FR";
    case LemmaLanguage::italian:
        return "it_IT";
    case LemmaLanguage::portuguese:
        return "pt_PT";
    case LemmaLanguage::russian:
        return "ru_RU";
    }
    return "";
}

class HunspellLanguageLemmatizer final : public WordLemmatizing {
public:
    explicit HunspellLanguageLemmatizer(std::filesystem::path directory) : directory_(std::move(directory)) {}

    std::optional<std::string> lemma(std::string_view word, LemmaLanguage language) override {
        // The entry is created before the load, so `inserted` is true only for the first word of a
        // language. A failed load leaves a null entry behind, which keeps later words from
        // searching the disk again.
        auto [entry, inserted] = dictionaries_.try_emplace(language);
        if (inserted) {
            entry->second = openDictionary(directory_, dictionaryName(language));
        }
        if (!entry->second) {
            return std::nullopt;
        }
        return firstOtherStem(*entry->second, word);
    }

private:
    std::filesystem::path directory_;
    std::map<LemmaLanguage, std::unique_ptr<Hunspell>> dictionaries_; // absent entries stay absent
};

} // namespace

EnglishWordForms::LemmatizerFactory hunspellEnglishLemmatizerFactory(std::filesystem::path dictionaryDirectory) {
    return [directory = std::move(dictionaryDirectory)]() -> std::unique_ptr<EnglishLemmatizing> {
        auto dictionary = openDictionary(directory, "en_US");
        if (!dictionary) {
            return nullptr;
        }
        return std::make_unique<HunspellEnglishLemmatizer>(std::move(dictionary));
    };
}

SearchLanguageWordForms::LemmatizerFactory
hunspellLanguageLemmatizerFactory(std::filesystem::path dictionaryDirectory) {
    return [directory = std::move(dictionaryDirectory)]() -> std::unique_ptr<WordLemmatizing> {
        // The directory is copied, not moved, so the factory can be called more than once.
        return std::make_unique<HunspellLanguageLemmatizer>(directory);
    };
}

} // namespace tavlo
