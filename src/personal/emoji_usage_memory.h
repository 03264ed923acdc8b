#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/clock.h"
#include "foundation/property.h"
#include "personal/stored_value_backup.h"
#include "search_text/prepared_query.h"

namespace tavlo {

class DebugLog;
class UserDefaults;

// What the insertion path records into: one call per successful insertion, whichever application
// received it. Main thread.
class EmojiUsageRecording {
public:
    virtual ~EmojiUsageRecording() = default;
    // `emojiID` is the record's id (a toned insertion counts for its base emoji); `query` is what
    // the user had typed after the trigger, when anything.
    virtual void record(std::string_view emojiID, std::optional<std::string_view> query) = 0;
};

// Remembers how often and how recently each emoji was inserted, and which emoji the user chose for
// each typed query (learned choices). Scores decay with a half-life and have the form 1 - e^(-w/3)
// for a decayed weight w, so they lie in [0, 1). Both record sets are capped and persist as JSON
// data in the defaults ("com.tavlo.emojiUsageRecords", "com.tavlo.emojiChoiceRecords").
//
// Stored records that cannot be read are skipped one by one (the rest load), logged once per set,
// and the original bytes are kept under "<key>.backup" before the first save overwrites them. Main
// thread.
class EmojiUsageMemory final : public EmojiUsageRecording {
public:
    struct Config {
        double decayHalfLifeDays = 30.0;
        int maxStoredEmojis =
            500; // caps usage records, and separately learned (query, emoji) pairs
    };

    struct UsageRecord {
        std::int64_t count = 1; // at least 1
        WallTime lastUsedDate;
        friend bool operator==(const UsageRecord &, const UsageRecord &) = default;
    };
    using UsageRecords = std::map<std::string, UsageRecord, std::less<>>;   // by emoji id
    using ChoiceRecords = std::map<std::string, UsageRecords, std::less<>>; // by choice key

    // One usage record as handed to callers; `count` is not decayed.
    struct Usage {
        std::string emojiID;
        std::int64_t count = 0;
        WallTime lastUsedDate;
        friend bool operator==(const Usage &, const Usage &) = default;
    };

    // 1 - e^(-0.5): a score at or above it counts as strong; reached at a decayed weight of
    // exactly 1.5.
    static constexpr double usageScoreThreshold = 0.3934693402873666;
    static constexpr double learnedChoiceThreshold = usageScoreThreshold;

    static constexpr std::string_view kStorageKey = "com.tavlo.emojiUsageRecords";
    static constexpr std::string_view kChoiceStorageKey = "com.tavlo.emojiChoiceRecords";

    // Loads the stored learned choices, then the stored usage records; loading neither prunes nor
    // saves.
    EmojiUsageMemory(Config config, UserDefaults &defaults, const Clock &clock, DebugLog &log);
    EmojiUsageMemory(const EmojiUsageMemory &) = delete;
    EmojiUsageMemory &operator=(const EmojiUsageMemory &) = delete;

    void record(std::string_view emojiID, std::optional<std::string_view> query) override;

    // One score per usage record.
    [[nodiscard]] std::map<std::string, double> usageScores() const;
    // Learned-choice scores for a query: stored keys that are a prefix of the query's key (equality
    // included) count fully, stored keys that extend it count half. Empty for an empty key.
    [[nodiscard]] std::map<std::string, double> choiceScores(std::string_view query) const;
    [[nodiscard]] std::map<std::string, double> choiceScores(const PreparedQuery &query) const;
    // Most used first: decayed count, then later last use, then emoji id.
    [[nodiscard]] std::vector<Usage> rankedUsages() const;
    [[nodiscard]] std::vector<std::string> frequentlyUsedEmojiIDs() const;
    [[nodiscard]] bool isEmpty() const;
    // Forgets everything, removes both keys and records "data.usageForgotten", even when empty.
    void forgetAll();

    [[nodiscard]] const Config &config() const { return config_; }
    [[nodiscard]] const Property<UsageRecords> &usageRecords() const { return usageRecords_; }
    [[nodiscard]] const Property<ChoiceRecords> &choiceRecords() const { return choiceRecords_; }

    // The normalised form of a query under which choices are learned and looked up: its search key,
    // a query of one repeated unit written canonically ("Haha", "hahaha" -> "haha"; "zzzzz" ->
    // "zzz"). Empty means the query has no key.
    [[nodiscard]] static std::string choiceKey(std::string_view query);
    // The same from the query's search key.
    [[nodiscard]] static std::string choiceKeyOfSearchKey(std::string key);

private:
    void load();
    void save();
    void pruneUsage(WallTime now, UsageRecords &records) const;
    void pruneChoices(WallTime now, ChoiceRecords &records) const;
    [[nodiscard]] double decayFactor(WallTime now, WallTime lastUsed) const;

    Config config_;
    UserDefaults &defaults_;
    const Clock &clock_;
    DebugLog &log_;
    Property<UsageRecords> usageRecords_;
    Property<ChoiceRecords> choiceRecords_;
    StoredValueBackup backup_;
};

} // namespace tavlo
