/*
 * Assembles the search engine and all it depends on in one constructor: settings first, then
 * vocabulary, catalog, availability and languages, and last the personal stores and the engine.
 * Tasks posted to the main queue wait there until settle() runs them, so steps that hand over
 * results through the queue are followed by settle() before those results are read. Personal data
 * comes from a temporary copy of the defaults file or from settings in memory, and the destructor
 * deletes the copy.
 */
#include "search_harness.h"

#include "app/search_assembly/search_engine_assembly.h"
#include "catalog/emoji_availability_measurement.h"
#include "catalog/search_language.h"
#include "platform/qt/availability/system_emoji_glyph_probe.h"

#include <QGuiApplication>

#include <cstdlib>
#include <system_error>

namespace tavlo {
namespace {

// The glyph probe lays text out with the toolkit, which needs its application object.
void ensureGuiApplication() {
    // Qt allows one application object per process, so an existing one is used.
    if (QGuiApplication::instance() != nullptr) {
        return;
    }
    const auto *display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none, and a platform chosen by the user is kept. This has to
    // happen before the application is constructed, which is when Qt picks its platform.
    if ((display == nullptr || *display == '\0') && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    // QGuiApplication keeps referring to argc and argv as long as it lives, so they are static
    // like the application itself.
    static int argc = 1;
    static char name[] = "search";
    static char *argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}


// Returns the directory to delete later and puts the file to open in copyPath, which is meaningful
// only when a directory is returned.
std::optional<std::filesystem::path> copyOfDefaults(const std::filesystem::path &file,
                                                    std::filesystem::path &copyPath) {
    std::error_code error;
    auto directory = std::filesystem::temp_directory_path(error);
    if (error) {
        return std::nullopt;
    }
    directory /= "tavlo-search-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    // create_directories returns false for a directory that already exists, so one made by
    // somebody else is never reused or later deleted.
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
    // The task leaves the queue before it runs, because it may post further tasks or call settle()
    // itself.
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
    return true;
}

// Also runs tasks posted by the tasks it runs, so it returns only once the queue is empty.
void SearchHarness::settle() {
    while (mainQueue_.runOne()) {
    }
}

SearchHarness::SearchHarness(const Options &options) {
    std::filesystem::path copyPath;
    if (options.defaultsFile) {
        defaultsCopyDirectory_ = copyOfDefaults(*options.defaultsFile, copyPath);
    }
    // Both an absent option and a failed copy lead to settings in memory.
    if (defaultsCopyDirectory_) {
        defaults_ = std::make_unique<JsonFileUserDefaults>(copyPath);
    } else {
        defaults_ = std::make_unique<InMemoryUserDefaults>();
    }

    auto sources =
        SearchVocabulary::Sources::load(options.resources, log_, searchWordLemmatizers(log_, options.dictionaries));
    vocabulary_ = std::make_unique<SearchVocabulary>(std::move(sources), log_, mainQueue_, background_);
    catalog_ = std::make_unique<EmojiCatalog>(*vocabulary_, log_);
    if (options.measureAvailability) {
        ensureGuiApplication();
        // Created on first use, after the application object it relies on.
        static const SystemEmojiGlyphProbe probe;
        const auto cacheDirectory = EmojiAvailabilityMeasurement::defaultCacheDirectory();
        std::error_code error;
        // Checked before the measurement starts, so the label says only whether a cache file was
        // already there.
        const auto cached = cacheDirectory && std::filesystem::exists(
                                                  *cacheDirectory / EmojiAvailabilityMeasurement::kCacheFileName, error);
        availabilitySource_ = cached ? "cache" : "measured";
        EmojiAvailabilityMeasurement measurement(probe, background_, 1, mainQueue_, cacheDirectory, log_);
        catalog_->prepareAvailability({}, measurement.step());
        // Runs the posted work while `measurement` is still in scope.
        settle();
    } else {
        // Every emoji counts as drawable.
        catalog_->prepareAvailability({}, [](std::vector<std::string>, std::function<void(EmojiAvailability)> done) {
            done(EmojiAvailability{});
        });
        settle();
    }
    if (!options.languages.empty()) {
        activateLanguages(options.languages);
    }

    const auto &emojis = catalog_->allEmojis().value();
    usage_ = std::make_unique<EmojiUsageMemory>(EmojiUsageMemory::Config{}, *defaults_, clock_, log_);
    aliases_ = std::make_unique<CustomAliasStore>(*defaults_, hub_, emojis, log_);
    favorites_ = std::make_unique<FavoriteEmojiStore>(*defaults_, hub_, emojis);
    hidden_ = std::make_unique<HiddenEmojiStore>(*defaults_, hub_, emojis);
    engine_ = makeSearchEngine({*catalog_, *usage_, *defaults_, *hidden_, *favorites_, *aliases_, log_, background_,
                                mainQueue_, options.dictionaries});
    settle();
}

// Codes are sanitized here as well, so callers may pass them as typed.
void SearchHarness::activateLanguages(const std::vector<std::string> &codes) {
    vocabulary_->activateLanguages(SearchLanguage::sanitizedCodes(codes));
    settle();
}

std::size_t SearchHarness::availableCount() const {
    const auto &availability = catalog_->availability().value();
    std::size_t count = 0;
    for (const auto &emoji : catalog_->allEmojis().value()) {
        count += availability.isAvailable(emoji.unicode) ? 1 : 0;
    }
    return count;
}

// The engine goes first, while the stores and settings it was built from still exist. The error
// code keeps a failed removal from throwing out of the destructor.
SearchHarness::~SearchHarness() {
    engine_.reset();
    if (defaultsCopyDirectory_) {
        std::error_code error;
        std::filesystem::remove_all(*defaultsCopyDirectory_, error);
    }
}

} // namespace tavlo
