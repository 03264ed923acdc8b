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

// The search engine over the real resources, wired as the program wires it but without a display:
// every emoji counts as drawable, and work meant for other threads runs in place. Used by the
// search command and its benchmark. Main thread.
class SearchHarness {
public:
    struct Options {
        std::filesystem::path resources;
        std::vector<std::string> languages; // sanitized: known codes, at most two
        // A defaults file to read personal data from; it is copied first, never written.
        std::optional<std::filesystem::path> defaultsFile;
        std::filesystem::path dictionaries = "/usr/share/hunspell";
    };

    explicit SearchHarness(const Options &options);
    SearchHarness(const SearchHarness &) = delete;
    SearchHarness &operator=(const SearchHarness &) = delete;
    ~SearchHarness();

    [[nodiscard]] EmojiSearchEngine &engine() { return *engine_; }
    [[nodiscard]] SearchVocabulary &vocabulary() { return *vocabulary_; }
    [[nodiscard]] DebugLog &log() { return log_; }
    // Runs posted main-thread work until none is left.
    void settle();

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
};

} // namespace tavlo
