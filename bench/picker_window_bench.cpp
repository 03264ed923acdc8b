// From `show` at a new caret to the first painted frame of the compact strip, with the program's
// window, root view, strip and glyph cache on the offscreen platform. The first showing of a process
// (glyphs drawn for the first time) is reported apart from later ones (glyphs cached), and the
// glyph cache's memory for the whole catalogue is reported as a counter.
#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/emoji_picker_view.h"
#include "picker_ui/view/expanded_emoji_picker_view.h"
#include "picker_ui/view/popover_window.h"
#include "unit/picker_ui/picker_ui_world.h"

namespace {

using namespace tavlo;
using namespace std::chrono_literals;

QApplication &application() {
    static int argc = 1;
    static char name[] = "picker_window_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::string utf8(char32_t codePoint) {
    std::string text;
    text += static_cast<char>(0xF0 | ((codePoint >> 18) & 0x07));
    text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
    return text;
}

// Distinct colour emoji texts in the eight browser groups, as many as the catalogue holds.
Emoji benchEmoji(int number) {
    const auto index = number - 1;
    auto text = utf8(U'\U0001F300' + static_cast<char32_t>(index % 1850));
    if (index >= 1850) {
        text += utf8(U'\U0001F3FB');
    }
    Emoji emoji("B" + std::to_string(number), text, "emoji " + std::to_string(number));
    emoji.group = (index / 10) % 10 == 2 ? 3 : (index / 10) % 8;
    emoji.order = number;
    return emoji;
}

struct Picker {
    explicit Picker(EmojiGlyphCache &glyphs, int catalogueSize = 40) {
        application();
        world.emojiFor = benchEmoji;
        world.catalogueSize = catalogueSize;
        for (int number = 1; number <= 30; ++number) {
            world.answers["many"].push_back(number);
        }
        world.makeWindow = PopoverWindow::factory(
            {glyphs, world.motion, world.queue, world.defaults,
             [](const Emoji &emoji) { return std::optional<std::string>(emoji.unicode); },
             [] { return false; }});
        world.build();
    }

    // Shows at a caret that moves each time, then paints the window's first frame.
    void showAndPaint(int step) {
        world.show("many", test::PickerWorld::caret(100 + (step % 50) * 7, 200 + (step % 9) * 30));
        auto *window = dynamic_cast<PopoverWindow *>(world.panel().window());
        window->repaint();
    }

    void close() {
        world.manager->hide();
        QElapsedTimer fade;
        fade.start();
        while (world.manager->retiringPanelCount() > 0 && fade.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            world.queue.runUntilIdle();
        }
    }

    test::PickerWorld world;
};

void BM_ShowToFirstFrameCold(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto glyphs = std::make_unique<EmojiGlyphCache>();
        auto picker = std::make_unique<Picker>(*glyphs);
        state.ResumeTiming();
        picker->showAndPaint(0);
        state.PauseTiming();
        picker->close();
        picker.reset();
        glyphs.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowToFirstFrameCold)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ShowToFirstFrameWarm(benchmark::State &state) {
    EmojiGlyphCache glyphs;
    Picker picker(glyphs);
    picker.showAndPaint(0);
    picker.close();
    int step = 1;
    for (auto _ : state) {
        picker.showAndPaint(step++);
        state.PauseTiming();
        picker.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowToFirstFrameWarm)->Unit(benchmark::kMillisecond)->Iterations(30);

// Another letter: the same session searches again and moves, then paints.
void BM_UpdateToFrame(benchmark::State &state) {
    EmojiGlyphCache glyphs;
    Picker picker(glyphs);
    picker.showAndPaint(0);
    int step = 1;
    for (auto _ : state) {
        picker.showAndPaint(step++);
    }
    picker.close();
}
BENCHMARK(BM_UpdateToFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// Down in the strip: from the start of the expand morph to the first frame of the browser over a
// catalogue of 3,700 emoji (glyphs of the visible rows already cached, as after a first opening).
void BM_ExpandToFirstFrame(benchmark::State &state) {
    EmojiGlyphCache glyphs;
    Picker picker(glyphs, 3700);
    int step = 0;
    for (auto _ : state) {
        picker.showAndPaint(step++);
        auto *window = dynamic_cast<PopoverWindow *>(picker.world.panel().window());
        benchmark::DoNotOptimize(picker.world.manager->handleKey(NavigationKey::downArrow, 0));
        // Painted at full opacity: the frame in which the browser is first seen whole.
        window->rootView()->expandedView()->setGraphicsEffect(nullptr);
        window->repaint();
        state.PauseTiming();
        picker.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExpandToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The glyph pixmaps of 3,700 distinct emoji texts at the cells' size and scale 1: what the cache
// holds once the whole catalogue was scrolled through.

void BM_GlyphCacheForTheCatalogue(benchmark::State &state) {
    application();
    for (auto _ : state) {
        EmojiGlyphCache glyphs;
        for (int index = 0; index < 3700; ++index) {
            // 1,850 single code points, each also with a skin-tone modifier.
            benchmark::DoNotOptimize(glyphs.glyph(benchEmoji(index + 1).unicode, 32, 1.0));
        }
        state.counters["glyphs"] = glyphs.glyphCount();
        state.counters["MiB"] = static_cast<double>(glyphs.byteCount()) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_GlyphCacheForTheCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
