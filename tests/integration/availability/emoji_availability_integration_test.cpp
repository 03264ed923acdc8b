/*
 * Measures with the system's real fonts which emojis can be drawn, and checks that the answer is
 * stored and reused. Each start builds a worker pool, a measurement and a catalog, then pumps the
 * main queue by hand until the catalog reports that it is ready. Only the cache folder and the
 * vocabulary carry over from one start to the next within a test, and a counting wrapper around
 * the probe shows whether any text was laid out again.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include "debug_log/debug_log.h"
#include "catalog/emoji_availability_measurement.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "foundation/executor.h"
#include "platform/qt/availability/system_emoji_glyph_probe.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

constexpr std::size_t kWorkers = 3;
// An upper limit for one start in real time, so a measurement that never finishes fails the test
// instead of hanging it.
constexpr auto kPatience = std::chrono::minutes{2};

// Counts the layouts that reach the system probe.
class CountingProbe final : public EmojiGlyphProbing {
public:
    // Keeps only a reference, so the wrapped probe must outlive this one.
    explicit CountingProbe(const EmojiGlyphProbing &inner) : inner_(inner) {}
    bool rendersAsSingleColorGlyph(std::string_view text) const override {
        ++layouts;
        return inner_.rendersAsSingleColorGlyph(text);
    }
    std::string fontFingerprint() const override { return inner_.fontFingerprint(); }
    // Atomic because the probe is handed to a measurement that works on a pool, and mutable
    // because the counted call is const.
    mutable std::atomic<int> layouts{0};

private:
    const EmojiGlyphProbing &inner_;
};

class EmojiAvailabilityIntegration : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tavlo_availability_integration_tests";
        static char *argv[] = {name, nullptr};
        // Qt reads this when the application is constructed, so it must be set first. The
        // offscreen platform needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = new QGuiApplication(argc, argv);
    }

    void SetUp() override {
        cacheDirectory_ = std::filesystem::temp_directory_path() /
                          ("tavlo-availability-integration-" + std::to_string(::getpid()));
        // A crashed run with the same process id may have left a cache, which would turn the first
        // measurement into a lookup.
        std::filesystem::remove_all(cacheDirectory_);
        vocabulary_ = std::make_unique<SearchVocabulary>(
            SearchVocabulary::Sources::load(std::filesystem::path(TAVLO_RESOURCES_DIR), log_), log_,
            mainQueue_, inline_);
    }
    void TearDown() override { std::filesystem::remove_all(cacheDirectory_); }

    // A fresh start: a new catalog measuring through a new pool, with the cache folder kept.
    EmojiAvailability start(CountingProbe &probe) {
        // The order of these three matters: they are destroyed in reverse, so the pool outlives
        // the measurement and the catalog that depend on it.
        ThreadPoolExecutor pool(kWorkers);
        EmojiAvailabilityMeasurement measurement(probe, pool, kWorkers, mainQueue_, cacheDirectory_,
                                                 log_);
        EmojiCatalog catalog(*vocabulary_, log_, measurement.step());
        bool ready = false;
        catalog.prepareAvailability([&] { ready = true; });
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // The main queue advances only when this loop runs it. When nothing was waiting, the
        // thread yields to let the workers go on.
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            if (mainQueue_.runUntilIdle() == 0) {
                std::this_thread::yield();
            }
        }
        // A fatal assertion cannot be used in a function that returns a value, so a timeout is
        // recorded and the current availability is still returned.
        EXPECT_TRUE(ready);
        return catalog.availability().value();
    }

    static QGuiApplication *application_;
    ManualClock clock_;
    // The log and the queue refer to the clock, and the vocabulary is built from the log and the
    // queue, so the declaration order must stay.
    DebugLog log_{clock_};
    ManualMainQueue mainQueue_{clock_};
    InlineExecutor inline_;
    std::unique_ptr<SearchVocabulary> vocabulary_;
    std::filesystem::path cacheDirectory_;
};

QGuiApplication *EmojiAvailabilityIntegration::application_ = nullptr;

TEST_F(EmojiAvailabilityIntegration, ProbeAcceptsOnlySingleColourGlyphs) {
    const SystemEmojiGlyphProbe probe;
    EXPECT_TRUE(probe.rendersAsSingleColorGlyph("\U0001F600"));
    EXPECT_TRUE(probe.rendersAsSingleColorGlyph("\u2764\uFE0F"));         // selector removed
    EXPECT_TRUE(probe.rendersAsSingleColorGlyph("\U0001F44D\U0001F3FD")); // toned
    EXPECT_TRUE(probe.rendersAsSingleColorGlyph("\U0001F1EB\U0001F1F7")); // a flag
    // Three people joined by zero-width joiners count as supported only when the font draws them
    // as one glyph.
    EXPECT_TRUE(probe.rendersAsSingleColorGlyph("\U0001F468\u200D\U0001F469\u200D\U0001F467"));
    EXPECT_FALSE(probe.rendersAsSingleColorGlyph("A"));                    // no colour table
    EXPECT_FALSE(probe.rendersAsSingleColorGlyph("\U0001FAFF"));           // unassigned
    EXPECT_FALSE(probe.rendersAsSingleColorGlyph("\U0001F600\U0001F600")); // two glyphs
    EXPECT_FALSE(probe.fontFingerprint().empty());
}

TEST_F(EmojiAvailabilityIntegration, MeasuresOnceAndStartsFromTheStoredAnswer) {
    ASSERT_EQ(vocabulary_->emojis().size(), 1914u);
    const SystemEmojiGlyphProbe system;
    CountingProbe firstProbe(system);
    const auto first = start(firstProbe);
    ASSERT_TRUE(first.supportedStrings.has_value());
    // More layouts than emojis: one per emoji would not be enough.
    EXPECT_GT(firstProbe.layouts.load(), 1914);
    // A loose lower bound, as the exact number depends on the installed font.
    EXPECT_GT(first.supportedStrings->size(), 1500u);
    EXPECT_TRUE(first.supportedStrings->contains("\U0001F600"));
    EXPECT_TRUE(first.supportedStrings->contains("\u2764\uFE0F"));
    EXPECT_TRUE(
        std::filesystem::exists(cacheDirectory_ / EmojiAvailabilityMeasurement::kCacheFileName));

    CountingProbe secondProbe(system);
    const auto second = start(secondProbe);
    // Both probes wrap the same system probe and so report its font fingerprint. With the cache
    // folder kept, the second start must not lay out a single text.
    EXPECT_EQ(secondProbe.layouts.load(), 0);
    EXPECT_EQ(second, first);
}

} // namespace
} // namespace tavlo
