// Painting the expanded browser over the real catalog: a full 308 × 350 viewport scrolled through
// every section, with the glyph cache warm (what scrolling costs once the glyphs are drawn), cold
// (a whole viewport of glyphs never drawn), during the first scroll through the catalog, and
// opening the browser up to its first painted frame.
// Runs offscreen; the widget, the sections and the glyph cache are the program's own.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "catalog/search_vocabulary.h"
#include "debug_log/debug_log.h"
#include "personal/emoji_customization.h"
#include "picker/emoji_picker_controller.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/expanded_emoji_grid_view.h"
#include "picker_ui/view/expanded_emoji_picker_view.h"
#include "support/fake_pasteboard.h"
#include "support/inert_picker_services.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

const std::filesystem::path kResources{TAVLO_RESOURCE_SOURCE_DIR};
constexpr int kViewportWidth = 308;
constexpr int kViewportHeight = 350;
// Scrolls by a little less than two rows per frame, so consecutive frames show new rows.
constexpr double kScrollStep = 83;


QApplication &application() {
    static int argc = 1;
    static char name[] = "picker_browser_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The catalog, the controller and the browser as the program wires them.
struct World {
    World() {
        application();
        vocabulary = std::make_unique<SearchVocabulary>(
            SearchVocabulary::Sources::load(kResources, log), log, queue, background);
        state.expand(controller.expandedSections(""), EmojiPickerController::kBrowserColumns);
        browser = std::make_unique<ExpandedEmojiPickerView>(
            state, controller,
            ExpandedEmojiPickerView::Services{
                glyphs, motion, queue,
                [](const Emoji &emoji) { return std::optional(emoji.unicode); }});
        browser->resize(kViewportWidth, kViewportHeight);
        browser->show();
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    InlineExecutor background;
    std::unique_ptr<SearchVocabulary> vocabulary;
    NoInsertion insertion;
    FakePasteboard pasteboard;
    NoCustomization customization;
    EmojiAvailability availability; // nothing measured: every emoji counts as drawable
    FixedMotionPreference motion{true};
    EmojiGlyphCache glyphs;
    EmojiPickerController controller{
        EmojiPickerController::Services{
            insertion, pasteboard, customization, log, clock, queue,
            [](std::string_view, int) { return std::vector<SearchResult>{}; },
            [this]() -> const EmojiAvailability & { return availability; },
            [this]() -> const std::vector<Emoji> & { return vocabulary->emojis(); },
            [] { return std::vector<Emoji>{}; }, [](std::vector<Emoji> emojis) { return emojis; },
            [](const UsageAnalyticsAction &) {}},
        EmojiPickerController::ReplacementTarget{}, std::nullopt};
    EmojiPickerState &state = controller.state();
    std::unique_ptr<ExpandedEmojiPickerView> browser;
};

World &world() {
    static World shared;
    return shared;
}

void paintFrame(World &w, QImage &frame, double offset) {
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    w.browser->grid()->paintContent(painter, QRect(0, 0, kViewportWidth, kViewportHeight),
                                    offset);
}

void BM_PaintScrolledViewportWarm(benchmark::State &state) {
    auto &w = world();
    QImage frame(kViewportWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied);
    const auto maximum = w.browser->grid()->maximumScrollOffset();
    // One pass over the whole catalog fills the cache, as a first scroll through would.
    for (double offset = 0; offset <= maximum; offset += kScrollStep) {
        paintFrame(w, frame, offset);
    }
    double offset = 0;
    for (auto _ : state) {
        paintFrame(w, frame, offset);
        offset = offset + kScrollStep > maximum ? 0 : offset + kScrollStep;
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["emoji"] = static_cast<double>(w.state.visibleCells().size());
    state.counters["glyphs"] = w.glyphs.glyphCount();
    state.counters["cacheMiB"] = static_cast<double>(w.glyphs.byteCount()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PaintScrolledViewportWarm)->Unit(benchmark::kMillisecond);

// Paints frame after frame down the catalog, wrapping to the top; the glyph cache is emptied
// before every frame, or only each time the scroll starts again at the top.
enum class GlyphsCleared { everyFrame, atTheTop };
void scrollThroughCatalog(benchmark::State &state, GlyphsCleared cleared) {
    auto &w = world();
    QImage frame(kViewportWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied);
    const auto maximum = w.browser->grid()->maximumScrollOffset();
    double offset = 0;
    for (auto _ : state) {
        if (cleared == GlyphsCleared::everyFrame || offset == 0) {
            state.PauseTiming();
            w.glyphs.clear();
            state.ResumeTiming();
        }
        paintFrame(w, frame, offset);
        offset = offset + kScrollStep > maximum ? 0 : offset + kScrollStep;
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_PaintScrolledViewportCold(benchmark::State &state) {
    scrollThroughCatalog(state, GlyphsCleared::everyFrame);
}
BENCHMARK(BM_PaintScrolledViewportCold)->Unit(benchmark::kMillisecond);

// The first scroll through the catalog: each frame draws the rows that just came into view,
// about ten glyphs never drawn before; the cache starts empty at the top.
void BM_FirstScrollThroughCatalog(benchmark::State &state) {
    scrollThroughCatalog(state, GlyphsCleared::atTheTop);
}
BENCHMARK(BM_FirstScrollThroughCatalog)->Unit(benchmark::kMillisecond);

// A new browser for an expansion, laid out, scrolled to the focus and painted once (warm glyphs).
void BM_OpenBrowserToFirstFrame(benchmark::State &state) {
    auto &w = world();
    QImage frame(kViewportWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ExpandedEmojiPickerView browser(
            w.state, w.controller,
            ExpandedEmojiPickerView::Services{
                w.glyphs, w.motion, w.queue,
                [](const Emoji &emoji) { return std::optional(emoji.unicode); }});
        browser.resize(kViewportWidth, kViewportHeight);
        frame.fill(Qt::transparent);
        browser.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_OpenBrowserToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavlo
BENCHMARK_MAIN();
