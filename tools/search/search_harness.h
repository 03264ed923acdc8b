#pragma once

#include "debug_log/debug_log.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "foundation/clock.h"
#include "foundation/executor.h"
#include "foundation/main_queue.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/emoji_usage_memory.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "search/emoji_search_engine.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlo {

// The search engine over the real resources, built by the program's own function with the program's
// store-backed providers and dictionaries, and the availability set of this machine: the program's
// cached measurement, else a fresh one (with the toolkit's offscreen platform when there is no
// display). Work meant for background threads runs in place. Used by the search command, the quality
// report and the search benchmark. Main thread.
class SearchHarness {
public:
    struct Options {
        std::filesystem::path resources;
        std::vector<std::string> languages; // sanitized: known codes, at most two
        // A defaults file to read personal data from; it is copied first, never written.
        std::optional<std::filesystem::path> defaultsFile;
        std::filesystem::path dictionaries = "/usr/share/hunspell";
        // Off: every emoji counts as drawable (no toolkit needed).
        bool measureAvailability = true;
    };

    explicit SearchHarness(const Options &options);
    SearchHarness(const SearchHarness &) = delete;
    SearchHarness &operator=(const SearchHarness &) = delete;
    ~SearchHarness();

    [[nodiscard]] EmojiSearchEngine &engine() { return *engine_; }
    [[nodiscard]] SearchVocabulary &vocabulary() { return *vocabulary_; }
    [[nodiscard]] DebugLog &log() { return log_; }
    [[nodiscard]] const EmojiCatalog &catalog() const { return *catalog_; }
    // Runs posted main-thread work until none is left.
    void settle();
    // Activates secondary languages as the program does and waits for the build to be applied.
    void activateLanguages(const std::vector<std::string> &codes);
    // How many emoji the availability set admits (all when nothing was measured).
    [[nodiscard]] std::size_t availableCount() const;
    [[nodiscard]] const std::string &availabilitySource() const { return availabilitySource_; }

private:
    // Runs posted tasks when asked; delayed tasks run with the next settle.
    class IdleMainQueue final : public MainQueue {
    public:
        void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
        ScheduledTask postAfter(std::chrono::nanoseconds, std::function<void()> task) override {
            tasks_.push_back(std::move(task));
            return ScheduledTask();
        }
        bool runOne();

    private:
        std::deque<std::function<void()>> tasks_;
    };

    class InPlaceExecutor final : public Executor {
    public:
        void execute(std::function<void()> task) override { task(); }
    };

    SystemClock clock_;
    DebugLog log_{clock_};
    IdleMainQueue mainQueue_;
    InPlaceExecutor background_;
    std::optional<std::filesystem::path> defaultsCopyDirectory_;
    std::unique_ptr<UserDefaults> defaults_;
    NotificationHub hub_;
    std::unique_ptr<SearchVocabulary> vocabulary_;
    std::unique_ptr<EmojiCatalog> catalog_;
    std::unique_ptr<EmojiUsageMemory> usage_;
    std::unique_ptr<CustomAliasStore> aliases_;
    std::unique_ptr<FavoriteEmojiStore> favorites_;
    std::unique_ptr<HiddenEmojiStore> hidden_;
    std::unique_ptr<EmojiSearchEngine> engine_;
    std::string availabilitySource_ = "none";
};

} // namespace tavlo
