/*
 * Finds out which texts draw as one colour glyph, spreading the work over the workers and keeping
 * the answer in a cache file. The first task builds a key from the fonts and the texts and looks
 * for a stored answer; on a miss it queues chunk tasks that collect their results in one shared
 * Run. The chunk that finishes last stores the answer and posts it to the main queue. The tasks
 * hold plain pointers to the probe, the workers, the main queue and the log, so these must outlive
 * the tasks.
 */
#include "catalog/emoji_availability_measurement.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "debug_log/debug_log.h"
#include "foundation/executor.h"
#include "foundation/file_io.h"
#include "foundation/json.h"
#include "foundation/main_queue.h"

namespace tavlo {

namespace {

// A stable 64-bit FNV-1a: the key must not change between runs or builds.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 14695981039346656037ULL) {
    for (const char c : bytes) {
        // The cast matters: where char is signed, a byte above 127 would be sign-extended and give
        // another hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The key joins the fingerprint, the number of texts and 16 hex digits of the hash. The hash
// depends on the order of the texts, so callers pass them sorted.
std::string cacheKey(const std::string &fingerprint, const std::vector<std::string> &texts) {
    std::uint64_t hash = fnv1a(fingerprint);
    for (const auto &text : texts) {
        hash = fnv1a(text, hash);
        // A zero byte closes each text, so that {"ab", "c"} and {"a", "bc"} do not feed the same
        // bytes. The explicit length is needed, as the literal alone would read as an empty view.
        hash = fnv1a(std::string_view("\0", 1), hash);
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return fingerprint + "|" + std::to_string(texts.size()) + "|" + digits;
}

// Any failure gives an empty optional, which makes the caller measure afresh. A stored empty list
// is a valid answer and counts as a hit.
std::optional<std::unordered_set<std::string>> readCache(const std::filesystem::path &file,
                                                         const std::string &key,
                                                         const std::vector<std::string> &texts) {
    const auto contents = readFile(file);
    if (!contents) {
        return std::nullopt;
    }
    const auto json = parseJson(*contents);
    if (!json || jsonString(*json, "key") != key) {
        return std::nullopt;
    }
    const auto supported = jsonStringArray(*json, "supported");
    if (!supported) {
        return std::nullopt;
    }
    // Only texts that were asked about; the key already ties the list to them.
    std::unordered_set<std::string> set;
    for (const auto &text : *supported) {
        // The binary search relies on the texts being sorted, which measure does before it starts
        // any task.
        if (std::binary_search(texts.begin(), texts.end(), text)) {
            set.insert(text);
        }
    }
    return set;
}

// Shared by the tasks of one measurement, each of which keeps it alive. The texts and the key are
// set before the chunks are queued and only read afterwards, so they need no lock.
struct Run {
    std::vector<std::string> texts; // sorted, distinct
    std::string key;
    std::mutex mutex;
    std::unordered_set<std::string> supported; // guarded by mutex
    std::size_t pendingChunks = 0;             // guarded by mutex
    std::function<void(EmojiAvailability)> completion;
};

} // namespace

// At least one worker is assumed: with a count of 0 no chunk would be queued and the completion
// would never be called.
EmojiAvailabilityMeasurement::EmojiAvailabilityMeasurement(
    const EmojiGlyphProbing &probe, Executor &workers, std::size_t workerCount,
    MainQueue &mainQueue, std::optional<std::filesystem::path> cacheDirectory, DebugLog &log)
    : probe_(probe), workers_(workers), workerCount_(std::max<std::size_t>(workerCount, 1)),
      mainQueue_(mainQueue), cacheDirectory_(std::move(cacheDirectory)), log_(log) {}

void EmojiAvailabilityMeasurement::measure(std::vector<std::string> strings,
                                           std::function<void(EmojiAvailability)> completion) {
    auto run = std::make_shared<Run>();
    // Sorting and removing duplicates gives the same key for the same set of texts, in whatever
    // order they were asked for.
    std::sort(strings.begin(), strings.end());
    strings.erase(std::unique(strings.begin(), strings.end()), strings.end());
    run->texts = std::move(strings);
    run->completion = std::move(completion);

    auto *mainQueue = &mainQueue_;
    auto *workers = &workers_;
    const auto *probe = &probe_;
    auto *log = &log_;
    // No more chunks than texts: 8 workers and 3 texts give 3 chunks.
    const auto chunkCount = std::min(workerCount_, std::max<std::size_t>(run->texts.size(), 1));
    const auto cacheFile = cacheDirectory_
                               ? std::optional(*cacheDirectory_ / std::string(kCacheFileName))
                               : std::nullopt;

    // The set is always present in the result, even when empty, so it says that no text is
    // available and not that nothing is known.
    const auto finish = [mainQueue](const std::shared_ptr<Run> &done) {
        EmojiAvailability availability;
        {
            const std::lock_guard lock(done->mutex);
            availability.supportedStrings = std::move(done->supported);
        }
        mainQueue->post([done, availability = std::move(availability)]() mutable {
            done->completion(std::move(availability));
        });
    };

    // Everything, the font fingerprint and the cache read included, runs on the workers.
    workers_.execute([=] {
        const auto fingerprint = probe->fontFingerprint();
        // Fonts that cannot be identified give an empty key, which turns off both reading and
        // writing the cache.
        run->key = fingerprint.empty() ? std::string() : cacheKey(fingerprint, run->texts);
        if (cacheFile && !run->key.empty()) {
            if (auto cached = readCache(*cacheFile, run->key, run->texts)) {
                {
                    const std::lock_guard lock(run->mutex);
                    run->supported = std::move(*cached);
                }
                finish(run);
                return;
            }
        }
        // With no texts there is nothing to wait for, and nothing is stored.
        if (run->texts.empty()) {
            finish(run);
            return;
        }
        {
            // The count has to be complete before the first chunk is queued; otherwise a quick
            // chunk could reach zero early and finish with a partial set.
            const std::lock_guard lock(run->mutex);
            run->pendingChunks = chunkCount;
        }
        for (std::size_t chunk = 0; chunk < chunkCount; ++chunk) {
            workers->execute([=] {
                std::vector<std::string> passed;
                // Each chunk steps through the list by the chunk count: with 10 texts and 4
                // chunks, chunk 1 takes 1, 5 and 9. No text is measured twice or left out.
                for (auto i = chunk; i < run->texts.size(); i += chunkCount) {
                    const auto &text = run->texts[i];
                    if (EmojiAvailability::passesTextChecks(text) &&
                        probe->rendersAsSingleColorGlyph(text)) {
                        passed.push_back(text);
                    }
                }
                bool last = false;
                std::vector<std::string> all;
                {
                    const std::lock_guard lock(run->mutex);
                    run->supported.insert(passed.begin(), passed.end());
                    // Decrementing under the lock lets exactly one chunk see zero, after every
                    // other chunk has added its results. The copy for the file is made here too,
                    // so that sorting and writing happen without the lock.
                    last = --run->pendingChunks == 0;
                    if (last && cacheFile && !run->key.empty()) {
                        all.assign(run->supported.begin(), run->supported.end());
                    }
                }
                if (!last) {
                    return;
                }
                if (cacheFile && !run->key.empty()) {
                    // The set has no fixed order; sorting makes equal answers give equal files.
                    std::sort(all.begin(), all.end());
                    Json json = Json::object();
                    json["key"] = run->key;
                    json["supported"] = all;
                    // The replace handler keeps dump from throwing on text that is not valid
                    // UTF-8. A failed write is only logged, and the result is still delivered.
                    const auto saved =
                        createPrivateDirectories(cacheFile->parent_path())
                            ? writeFileAtomically(
                                  *cacheFile,
                                  json.dump(-1, ' ', false, Json::error_handler_t::replace))
                            : Expected<void, FileError>(makeUnexpected(FileError::unwritable));
                    if (!saved) {
                        log->record("data.emojiAvailabilityCacheFailed", DebugEvent::Level::warning,
                                    {{"error", std::string(rawValue(saved.error()))}});
                    }
                }
                finish(run);
            });
        }
    });
}

// A variable counts only if it holds an absolute path; an empty or relative one falls through to
// the next choice. With only HOME=/home/u set, the folder lies under /home/u/.cache.
std::optional<std::filesystem::path> EmojiAvailabilityMeasurement::defaultCacheDirectory() {
    constexpr std::string_view kApplicationFolder = "io.orvane.tavlo";
    const char *cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome != nullptr && cacheHome[0] == '/') {
        return std::filesystem::path(cacheHome) / kApplicationFolder;
    }
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".cache" / kApplicationFolder;
    }
    return std::nullopt;
}

// The returned function keeps a plain pointer to this object, which must still exist whenever it
// is called.
EmojiAvailabilityMeasuringStep EmojiAvailabilityMeasurement::step() {
    return [this](std::vector<std::string> strings,
                  std::function<void(EmojiAvailability)> completion) {
        measure(std::move(strings), std::move(completion));
    };
}

} // namespace tavlo
