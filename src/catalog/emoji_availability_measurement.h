#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/emoji_availability.h"

namespace tavlo {

class DebugLog;
class Executor;
class MainQueue;

// Measures which texts draw as one colour glyph: each distinct text once, spread over a few worker
// tasks. The answer is kept on disk keyed by the emoji font files, their modification times and the
// texts asked about, so a normal start reuses it without laying anything out.
// Main thread (the workers touch only their share of the texts and the probe).
class EmojiAvailabilityMeasurement {
public:
    static constexpr std::string_view kCacheFileName = "emoji-availability.json";

    EmojiAvailabilityMeasurement(const EmojiGlyphProbing &probe, Executor &workers,
                                 std::size_t workerCount, MainQueue &mainQueue,
                                 std::optional<std::filesystem::path> cacheDirectory,
                                 DebugLog &log);

    // `completion` runs on the main thread with a present set (empty for no texts).
    void measure(std::vector<std::string> strings,
                 std::function<void(EmojiAvailability)> completion);
    // $XDG_CACHE_HOME/io.orvane.tavlo (an absolute XDG_CACHE_HOME only), else ~/.cache/...;
    // nothing without a usable home folder.
    [[nodiscard]] static std::optional<std::filesystem::path> defaultCacheDirectory();

    // As a catalog measuring step; the measurement must outlive the catalog's use of it.
    [[nodiscard]] EmojiAvailabilityMeasuringStep step();

private:
    const EmojiGlyphProbing &probe_;
    Executor &workers_;
    std::size_t workerCount_;
    MainQueue &mainQueue_;
    std::optional<std::filesystem::path> cacheDirectory_;
    DebugLog &log_;
};

} // namespace tavlo
