/*
 * Counts insertions per emoji, and per typed query and emoji, and turns the counts into scores
 * that fade with age. New uses enter through record, which updates copies of both sets, prunes
 * them, publishes them and saves. Decay is worked out on reading, from the raw count and the last
 * use, so nothing stored has to be rewritten as time passes. The scoring and ranking methods read
 * the same two properties, which load fills at construction. Text that loads only in part or not
 * at all is given to backup_, which save calls before overwriting.
 */
#include "personal/emoji_usage_memory.h"

#include <algorithm>
#include <cmath>

#include "debug_log/debug_log.h"
#include "foundation/text.h"
#include "foundation/user_defaults.h"
#include "personal/stored_json.h"
#include "personal/whole_character_prefix.h"
#include "search_text/search_text_folding.h"

namespace tavlo {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// With 3, one fresh use scores 1 - e^(-1/3), about 0.28, and two score about 0.49, so a single use
// stays below usageScoreThreshold and a second one passes it.
constexpr double kScoreScale = 3.0;
// Applies to choices learned under a longer key than the one typed: they are a likely
// continuation, not yet a match.
constexpr double kExtendingKeyWeight = 0.5;

double scoreOf(double weight) { return 1.0 - std::exp(-weight / kScoreScale); }

// Every nullopt comes with a reason. The reasons are fixed texts that name a member and never
// quote the stored value, so they can go to the log.
std::optional<EmojiUsageMemory::UsageRecord> decodeRecord(const Json &json, std::string &reason) {
    if (!json.is_object()) {
        reason = "a record is not an object";
        return std::nullopt;
    }
    const auto count = jsonInteger(json, "count");
    if (!count) {
        reason = "count is missing or not an integer";
        return std::nullopt;
    }
    // A negative count would give a negative score: -3 fresh uses would come to 1 - e, about
    // -1.72.
    if (*count < 1) {
        reason = "count is below 1";
        return std::nullopt;
    }
    // The same ceiling caps the count in record, so a count saved from there passes this check.
    if (*count > detail::kMaximumStoredCount) {
        reason = "count is too large";
        return std::nullopt;
    }
    const auto lastUsed = jsonNumber(json, "lastUsedDate");
    if (!lastUsed) {
        reason = "lastUsedDate is missing or not a number";
        return std::nullopt;
    }
    // Must come before the conversion below, which is meant to get only values that fit the wall
    // clock.
    if (!referenceSecondsFitWallClock(*lastUsed)) {
        reason = "lastUsedDate is out of range";
        return std::nullopt;
    }
    return EmojiUsageMemory::UsageRecord{*count, wallTimeFromReferenceSeconds(*lastUsed)};
}

// Reads {id: record} element by element; returns nothing only when the whole value is unusable.
std::optional<EmojiUsageMemory::UsageRecords> decodeRecords(const Json &json,
                                                            detail::SkippedElements &skipped) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    EmojiUsageMemory::UsageRecords records;
    for (const auto &[id, value] : json.items()) {
        // Counts good and bad records alike; only note marks one as skipped.
        ++skipped.total;
        std::string reason;
        if (id.empty()) {
            skipped.note("an emoji id is empty");
        } else if (auto record = decodeRecord(value, reason)) {
            records.emplace(id, *record);
        } else {
            skipped.note(reason);
        }
    }
    return records;
}

Json encodeRecords(const EmojiUsageMemory::UsageRecords &records) {
    auto json = Json::object();
    for (const auto &[id, record] : records) {
        json[id] = Json{{"count", record.count},
                        {"lastUsedDate", secondsSinceReferenceDate(record.lastUsedDate)}};
    }
    return json;
}

} // namespace

EmojiUsageMemory::EmojiUsageMemory(Config config, UserDefaults &defaults, const Clock &clock,
                                   DebugLog &log)
    : config_(config), defaults_(defaults), clock_(clock), log_(log) {
    load();
}

std::string EmojiUsageMemory::choiceKey(std::string_view query) {
    return choiceKeyOfSearchKey(SearchTextFolding::searchKey(query));
}

std::string EmojiUsageMemory::choiceKeyOfSearchKey(std::string key) {
    // A unit of one character is written three times and a longer one twice, however often it was
    // typed. So "hehehehe" is stored as "hehe" and "aaaaaa" as "aaa", and queries that differ only
    // in length share what was learned.
    if (const auto unit = SearchTextFolding::repetitionPattern(key)) {
        const int repeats = graphemeCount(*unit) == 1 ? 3 : 2;
        key.clear();
        for (int i = 0; i < repeats; ++i) {
            key += *unit;
        }
    }
    return key;
}

double EmojiUsageMemory::decayFactor(WallTime now, WallTime lastUsed) const {
    // Not clamped: a last use in the future (a clock set back) weighs more than a fresh one.
    const double ageSeconds = std::chrono::duration<double>(now - lastUsed).count();
    // Each half-life halves the weight. With the default of 30 days, a count of 8 last used 60
    // days ago has a factor of 0.25 and weighs 2.
    return std::exp2(-ageSeconds / kSecondsPerDay / config_.decayHalfLifeDays);
}

void EmojiUsageMemory::record(std::string_view emojiID, std::optional<std::string_view> query) {
    // Read once, so that both new records and both prunings use the same moment.
    const auto now = clock_.now();
    auto usage = usageRecords_.value();
    auto bump = [now](UsageRecords &records, std::string_view id) {
        if (auto found = records.find(id); found != records.end()) {
            found->second.count = std::min(found->second.count + 1, detail::kMaximumStoredCount);
            // The whole count takes the new date, not just the added use. A count of 8 from 60
            // days ago weighs 2 at the default half-life; after one more use it weighs 9.
            found->second.lastUsedDate = now;
        } else {
            records.emplace(std::string(id), UsageRecord{1, now});
        }
    };
    bump(usage, emojiID);

    auto choices = choiceRecords_.value();
    if (query) {
        // The key is tested first because choices[key] would create an entry for it, and an empty
        // key stands for no query at all.
        if (const auto key = choiceKey(*query); !key.empty()) {
            bump(choices[key], emojiID);
        }
    }

    // Pruning follows the update, so the new use competes with a factor of 1. It can still be the
    // one dropped: a first use weighs 1 and loses if enough other records weigh more.
    pruneUsage(now, usage);
    pruneChoices(now, choices);
    // Both properties are set before save, which encodes what they hold.
    usageRecords_.set(std::move(usage));
    choiceRecords_.set(std::move(choices));
    save();
}

void EmojiUsageMemory::pruneUsage(WallTime now, UsageRecords &records) const {
    // A negative limit is raised to 0 before the cast; otherwise it would wrap to a huge unsigned
    // number and lift the cap. A limit of 0 keeps nothing.
    const auto cap = static_cast<std::size_t>(std::max(config_.maxStoredEmojis, 0));
    if (records.size() <= cap) {
        return;
    }
    // Points into `records` instead of copying, which holds because the map is not touched until
    // the kept records have been copied out.
    struct Ranked {
        double decayed;
        const std::string *id;
        const UsageRecord *record;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(records.size());
    for (const auto &[id, record] : records) {
        ranked.push_back({static_cast<double>(record.count) * decayFactor(now, record.lastUsedDate),
                          &id, &record});
    }
    // Being stable, the sort leaves equal weights in the map's order, so the smaller id survives a
    // tie.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked &a, const Ranked &b) { return a.decayed > b.decayed; });
    UsageRecords kept;
    // The early return above ensures more than `cap` entries, so the index stays in range.
    for (std::size_t i = 0; i < cap; ++i) {
        kept.emplace(*ranked[i].id, *ranked[i].record);
    }
    records = std::move(kept);
}

void EmojiUsageMemory::pruneChoices(WallTime now, ChoiceRecords &records) const {
    const auto cap = static_cast<std::size_t>(std::max(config_.maxStoredEmojis, 0));
    // The cap applies to (key, emoji) pairs over all keys, not to keys: three keys with two emojis
    // each count as 6.
    std::size_t pairs = 0;
    for (const auto &[key, inner] : records) {
        pairs += inner.size();
    }
    if (pairs <= cap) {
        return;
    }
    struct Ranked {
        double decayed;
        const std::string *key;
        const std::string *id;
        const UsageRecord *record;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(pairs);
    for (const auto &[key, inner] : records) {
        for (const auto &[id, record] : inner) {
            ranked.push_back(
                {static_cast<double>(record.count) * decayFactor(now, record.lastUsedDate), &key,
                 &id, &record});
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked &a, const Ranked &b) { return a.decayed > b.decayed; });
    ChoiceRecords kept;
    for (std::size_t i = 0; i < cap; ++i) {
        // A key is created only when one of its pairs survives, so no key is left with an empty
        // map.
        kept[*ranked[i].key].emplace(*ranked[i].id, *ranked[i].record);
    }
    records = std::move(kept);
}

std::map<std::string, double> EmojiUsageMemory::usageScores() const {
    const auto now = clock_.now();
    std::map<std::string, double> scores;
    for (const auto &[id, record] : usageRecords_.value()) {
        scores.emplace(
            id, scoreOf(static_cast<double>(record.count) * decayFactor(now, record.lastUsedDate)));
    }
    return scores;
}

std::map<std::string, double> EmojiUsageMemory::choiceScores(std::string_view query) const {
    return choiceScores(PreparedQuery(query));
}

std::map<std::string, double> EmojiUsageMemory::choiceScores(const PreparedQuery &query) const {
    std::map<std::string, double> scores;
    // Brought to the form that record stores under, so a typed "hahaha" finds what was learned as
    // "haha".
    const auto key = choiceKeyOfSearchKey(query.key);
    if (key.empty()) {
        return scores;
    }
    const auto now = clock_.now();
    std::map<std::string, double> sums;
    for (const auto &[storedKey, inner] : choiceRecords_.value()) {
        // An empty stored key would be a prefix of any query and so add its weight to all of them.
        if (storedKey.empty()) {
            continue;
        }
        double weight = 0;
        if (detail::startsWithWholeCharacters(key, storedKey)) {
            weight = 1.0;
        } else if (detail::startsWithWholeCharacters(storedKey, key)) {
            weight = kExtendingKeyWeight;
        } else {
            continue;
        }
        for (const auto &[id, record] : inner) {
            // Weights are summed over the matching keys before scoring, because scores can't
            // simply be added and stay below 1. For "smile", 2 fresh uses under "smi" add 2 and 2
            // under "smiles" add 1; the sum of 3 scores about 0.63.
            sums[id] +=
                decayFactor(now, record.lastUsedDate) * static_cast<double>(record.count) * weight;
        }
    }
    for (const auto &[id, sum] : sums) {
        scores.emplace(id, scoreOf(sum));
    }
    return scores;
}

std::vector<EmojiUsageMemory::Usage> EmojiUsageMemory::rankedUsages() const {
    const auto now = clock_.now();
    std::vector<std::pair<double, Usage>> ranked;
    ranked.reserve(usageRecords_.value().size());
    for (const auto &[id, record] : usageRecords_.value()) {
        ranked.emplace_back(static_cast<double>(record.count) *
                                decayFactor(now, record.lastUsedDate),
                            Usage{id, record.count, record.lastUsedDate});
    }
    // Ids are unique in the map, so the last comparison settles every remaining tie and the order
    // doesn't depend on the sort being stable.
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first) {
            return a.first > b.first;
        }
        if (a.second.lastUsedDate != b.second.lastUsedDate) {
            return a.second.lastUsedDate > b.second.lastUsedDate;
        }
        // UTF-8 byte order is code-point order.
        return a.second.emojiID < b.second.emojiID;
    });
    std::vector<Usage> usages;
    usages.reserve(ranked.size());
    for (auto &[decayed, usage] : ranked) {
        usages.push_back(std::move(usage));
    }
    return usages;
}

std::vector<std::string> EmojiUsageMemory::frequentlyUsedEmojiIDs() const {
    std::vector<std::string> ids;
    for (auto &usage : rankedUsages()) {
        ids.push_back(std::move(usage.emojiID));
    }
    return ids;
}

bool EmojiUsageMemory::isEmpty() const {
    return usageRecords_.value().empty() && choiceRecords_.value().empty();
}

void EmojiUsageMemory::forgetAll() {
    usageRecords_.set({});
    choiceRecords_.set({});
    defaults_.remove(kStorageKey);
    defaults_.remove(kChoiceStorageKey);
    // Forgetting includes what was kept aside from a damaged load.
    backup_ = StoredValueBackup{};
    // Resetting backup_ covers an original still waiting to be written; these removals cover one
    // that an earlier save already wrote.
    defaults_.remove(StoredValueBackup::backupKey(kStorageKey));
    defaults_.remove(StoredValueBackup::backupKey(kChoiceStorageKey));
    log_.record("data.usageForgotten", DebugEvent::Level::info);
}

void EmojiUsageMemory::save() {
    // The sets are written one after the other. If the usage records can't be encoded, neither
    // stored value is touched; if only the choices can't, the usage records are already stored.
    const auto usage = detail::encodeJson(encodeRecords(usageRecords_.value()));
    if (!usage) {
        log_.record("data.usageSaveFailed", DebugEvent::Level::warning,
                    {{"error", "usage records hold text that is not valid UTF-8"}});
        return;
    }
    backup_.writeBeforeOverwrite(defaults_, kStorageKey);
    defaults_.setDataText(kStorageKey, *usage);

    auto choicesJson = Json::object();
    for (const auto &[key, inner] : choiceRecords_.value()) {
        choicesJson[key] = encodeRecords(inner);
    }
    const auto choices = detail::encodeJson(choicesJson);
    if (!choices) {
        log_.record("data.usageSaveFailed", DebugEvent::Level::warning,
                    {{"error", "learned choices hold text that is not valid UTF-8"}});
        return;
    }
    backup_.writeBeforeOverwrite(defaults_, kChoiceStorageKey);
    defaults_.setDataText(kChoiceStorageKey, *choices);
}

void EmojiUsageMemory::load() {
    // Learned choices first, then usage records. Error texts describe the damage, never the keys: a
    // choice key is text the user typed.
    {
        const auto stored = detail::readStoredJson(defaults_, kChoiceStorageKey);
        ChoiceRecords choices;
        std::string error = stored.error;
        detail::SkippedElements skipped;
        if (stored.json) {
            if (!stored.json->is_object()) {
                error = "the stored JSON is not an object";
            } else {
                for (const auto &[key, value] : stored.json->items()) {
                    if (key.empty()) {
                        // Counted here because decodeRecords, which counts the other records, is
                        // not called for this key.
                        ++skipped.total;
                        skipped.note("a choice key is empty");
                        continue;
                    }
                    detail::SkippedElements inner;
                    if (auto records = decodeRecords(value, inner)) {
                        skipped.total += inner.total;
                        // Carries the inner tally over one note at a time; its first reason stands
                        // for all the records skipped under this key.
                        for (std::size_t i = 0; i < inner.skipped; ++i) {
                            skipped.note(inner.firstReason);
                        }
                        // A key with no readable record is dropped, which matches record: it
                        // creates a key only together with a use.
                        if (!records->empty()) {
                            choices.emplace(key, std::move(*records));
                        }
                    } else {
                        // The value can't be looked into, so it counts as a single skipped record.
                        ++skipped.total;
                        skipped.note("a choice is not an object");
                    }
                }
                if (skipped.skipped > 0) {
                    error = skipped.description("records");
                }
            }
        }
        // Partial damage gets here too: the readable records are kept in memory, and the full
        // original is remembered because the next save would lose the rest.
        if (!error.empty() && stored.original) {
            log_.record("data.choiceLoadFailed", DebugEvent::Level::warning, {{"error", error}});
            backup_.remember(kChoiceStorageKey, *stored.original);
        }
        choiceRecords_.set(std::move(choices));
    }
    {
        const auto stored = detail::readStoredJson(defaults_, kStorageKey);
        UsageRecords usage;
        std::string error = stored.error;
        if (stored.json) {
            detail::SkippedElements skipped;
            if (auto records = decodeRecords(*stored.json, skipped)) {
                usage = std::move(*records);
                if (skipped.skipped > 0) {
                    error = skipped.description("records");
                }
            } else {
                error = "the stored JSON is not an object";
            }
        }
        // Handled apart from the choices above, under its own storage key, so damage to one set
        // doesn't affect the other.
        if (!error.empty() && stored.original) {
            log_.record("data.usageLoadFailed", DebugEvent::Level::warning, {{"error", error}});
            backup_.remember(kStorageKey, *stored.original);
        }
        usageRecords_.set(std::move(usage));
    }
}

} // namespace tavlo
