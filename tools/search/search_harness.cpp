#include "search_harness.h"

#include "catalog/search_language.h"
#include "platform/linux/hunspell/system_english_lemmatizer.h"
#include "search/search_providers.h"
#include "platform/linux/hunspell/system_word_lemmatizer.h"
#include "personal/empty_search_behavior.h"

#include <system_error>

namespace tavlo {
namespace {


std::optional<std::filesystem::path> copyOfDefaults(const std::filesystem::path &file,
                                                    std::filesystem::path &copyPath) {
    std::error_code error;
    auto directory = std::filesystem::temp_directory_path(error);
    if (error) {
        return std::nullopt;
    }
    directory /= "tavlo-search-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    if (!std::filesystem::create_directories(directory, error) || error) {
        return std::nullopt;
    }
    copyPath = directory / "defaults.json";
    std::filesystem::copy_file(file, copyPath, error);
    if (error) {
        std::filesystem::remove_all(directory, error);
        return std::nullopt;
    }
    return directory;
}

} // namespace

bool SearchHarness::IdleMainQueue::runOne() {
    if (tasks_.empty()) {
        return false;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
    return true;
}

void SearchHarness::settle() {
    while (mainQueue_.runOne()) {
    }
}

SearchHarness::SearchHarness(const Options &options) {
    std::filesystem::path copyPath;
    if (options.defaultsFile) {
        defaultsCopyDirectory_ = copyOfDefaults(*options.defaultsFile, copyPath);
    }
    if (defaultsCopyDirectory_) {
        defaults_ = std::make_unique<JsonFileUserDefaults>(copyPath);
    } else {
        defaults_ = std::make_unique<InMemoryUserDefaults>();
    }

    auto sources = SearchVocabulary::Sources::load(
        options.resources, log_, [this, directory = options.dictionaries]() -> std::unique_ptr<WordLemmatizing> {
            return std::make_unique<SystemWordLemmatizer>(log_, directory);
        });
    vocabulary_ = std::make_unique<SearchVocabulary>(std::move(sources), log_, mainQueue_, background_);
    catalog_ = std::make_unique<EmojiCatalog>(*vocabulary_, log_);
    // Without a display nothing can be measured: every emoji counts as drawable.
    catalog_->prepareAvailability({}, [](std::vector<std::string>, std::function<void(EmojiAvailability)> done) {
        done(EmojiAvailability{});
    });
    settle();
    if (!options.languages.empty()) {
        vocabulary_->activateLanguages(SearchLanguage::sanitizedCodes(options.languages));
        settle();
    }

    const auto &emojis = catalog_->allEmojis().value();
    usage_ = std::make_unique<EmojiUsageMemory>(EmojiUsageMemory::Config{}, *defaults_, clock_, log_);
    aliases_ = std::make_unique<CustomAliasStore>(*defaults_, hub_, emojis, log_);
    favorites_ = std::make_unique<FavoriteEmojiStore>(*defaults_, hub_, emojis);
    hidden_ = std::make_unique<HiddenEmojiStore>(*defaults_, hub_, emojis);

    auto providers = storeBackedSearchProviders(*defaults_, *hidden_, *favorites_, *aliases_);
    engine_ = std::make_unique<EmojiSearchEngine>(*catalog_, *usage_, RankingWeights{}, std::move(providers),
                                                  FuzzyMatcher(),
                                                  SystemEnglishLemmatizer::factory(options.dictionaries));
}

SearchHarness::~SearchHarness() {
    engine_.reset();
    if (defaultsCopyDirectory_) {
        std::error_code error;
        std::filesystem::remove_all(*defaultsCopyDirectory_, error);
    }
}

} // namespace tavlo
