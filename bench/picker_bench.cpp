// Keyboard moves and browser rebuilds over a catalogue-sized browser: what one arrow key or one
// expansion costs on the main thread.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "debug_log/debug_log.h"
#include "ports/emoji_inserting.h"
#include "personal/emoji_customization.h"
#include "picker/emoji_picker_controller.h"
#include "support/fake_pasteboard.h"
#include "support/inert_picker_services.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace {

using namespace tavlo;

// About the size of the full catalogue.
constexpr int kEmojiCount = 3700;

// Built once and kept until the program ends, so the controller's services can hand out references
// to it.
const std::vector<Emoji> &catalogue() {
    static const std::vector<Emoji> emojis = [] {
        std::vector<Emoji> list;
        for (int number = 0; number < kEmojiCount; ++number) {
            Emoji emoji("B" + std::to_string(number), "b" + std::to_string(number), "emoji");
            // Neighbours fall into different groups: 0, 10, 20 and so on share group 0, giving ten
            // groups of 370 whose members lie scattered through the list.
            emoji.group = number % 10;
            emoji.order = number;
            list.push_back(std::move(emoji));
        }
        return list;
    }();
    return emojis;
}


// The controller comes last because its services use the members above it; it is built after them
// and destroyed before them. The search service finds nothing, and the list of 30 repeats the
// catalogue's first entries.
struct Fixture {
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    NoInsertion insertion;
    FakePasteboard pasteboard;
    NoCustomization customization;
    EmojiAvailability availability;
    EmojiPickerController controller{
        EmojiPickerController::Services{
            insertion, pasteboard, customization, log, clock, queue,
            [](std::string_view, int) { return std::vector<SearchResult>{}; },
            [this]() -> const EmojiAvailability & { return availability; },
            []() -> const std::vector<Emoji> & { return catalogue(); },
            [] { return std::vector<Emoji>(catalogue().begin(), catalogue().begin() + 30); },
            [](std::vector<Emoji> emojis) { return emojis; }, [](const UsageAnalyticsAction &) {}},
        EmojiPickerController::ReplacementTarget{}, std::nullopt};
};

void BM_BrowserSectionsForEmptyQuery(benchmark::State &state) {
    Fixture fixture;
    for (auto _ : state) {
        // Asks for the sections anew in each round, without expanding the picker first.
        benchmark::DoNotOptimize(fixture.controller.expandedSections(""));
    }
}
BENCHMARK(BM_BrowserSectionsForEmptyQuery)->Unit(benchmark::kMicrosecond);

void BM_ArrowRightInBrowser(benchmark::State &state) {
    Fixture fixture;
    // Expanding happens before the loop, so its cost stays out of the time per move.
    fixture.controller.expand();
    auto &picker = fixture.controller.state();
    for (auto _ : state) {
        // The focus is not reset between rounds: each move starts where the last one ended.
        picker.moveFocus(1);
    }
}
BENCHMARK(BM_ArrowRightInBrowser)->Unit(benchmark::kMicrosecond);

void BM_ArrowDownInBrowser(benchmark::State &state) {
    Fixture fixture;
    fixture.controller.expand();
    auto &picker = fixture.controller.state();
    int step = 1;
    for (auto _ : state) {
        const auto before = picker.focusedCell().value();
        picker.moveFocusVertically(step);
        // An unchanged cell means the move had nowhere to go. Turning round keeps the following
        // rounds moving; only the round that meets the end is spent without a move. Both reads of
        // the focused cell are part of the measured time.
        if (picker.focusedCell().value() == before) {
            step = -step; // bounce between the grid's ends
        }
    }
}
BENCHMARK(BM_ArrowDownInBrowser)->Unit(benchmark::kMicrosecond);

void BM_FocusedEmojiInBrowser(benchmark::State &state) {
    Fixture fixture;
    fixture.controller.expand();
    // Asks for a move of 1850 cells in one call, before timing starts, so that the lookup is
    // measured away from the first cells.
    fixture.controller.state().moveFocus(kEmojiCount / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.controller.state().focusedEmoji());
    }
}
BENCHMARK(BM_FocusedEmojiInBrowser)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
