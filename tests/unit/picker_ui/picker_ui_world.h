/*
 * Assembles a popover manager with its surroundings for tests. A test changes the fields, calls
 * build once, then shows a query and reads the outcome from the panel, the state, the fake window
 * or the counters. Callbacks handed to the manager capture this object, so it has to stay at one
 * address and outlive the manager. Time passes through the manual clock and queue, which the test
 * advances.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/picker_update_offer.h"
#include "picker_ui/popover_manager.h"
#include "support/fake_outside_click_monitor.h"
#include "support/fake_pasteboard.h"
#include "support/fake_popover_panel_window.h"
#include "support/fake_screen_provider.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "unit/picker/picker_fakes.h"
#include "unit/picker/picker_test_data.h"

namespace tavlo::test {

// A popover manager over fakes: a 1440×900 screen, searches answered from `answers` (query to
// emoji numbers), insertions that wait for the test, windows that record what they are asked. The
// view tests use it with real windows through `makeWindow`. Main thread of the test.
struct PickerWorld {
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog debugLog{clock};
    RecordingInsertion insertion;
    FakePasteboard pasteboard;
    FakeCustomization customization;
    InMemoryUserDefaults defaults;
    FakeOutsideClickMonitor monitor;
    NotificationHub hub;
    FakeScreenProvider screens = FakeScreenProvider::laptop();
    FixedMotionPreference motion;
    PickerUpdateOffer updateOffer{defaults};
    // The desktop tests put real ones here.
    OutsideClickMonitoring *clickMonitor = &monitor;
    // Both pointers are dereferenced when the manager is built, so replace them before that.
    const ScreenProviding *screenSource = &screens;

    std::vector<Emoji> catalogue;
    int catalogueSize = 40;
    // The emoji a number in `answers` stands for.
    std::function<Emoji(int)> emojiFor = [](int number) {
        // Integer division puts numbers 1 to 10 at 0, 11 to 20 at 1, and so on.
        return pickerEmoji(number, (number - 1) / 10);
    };
    EmojiAvailability availability;
    std::map<std::string, std::vector<int>> answers;
    // Read when the manager asks, so a test may change it after building.
    std::optional<std::string> frontmost = std::string("org.example.Editor");

    // Entries are not removed when a panel goes away, and a pointer dangles from then on.
    std::vector<FakePopoverPanelWindow *> windows; // owned by their panels
    PopoverManager::WindowFactory makeWindow = [this](PopoverPanel &) {
        auto window = std::make_unique<FakePopoverPanelWindow>();
        // The raw pointer is taken before ownership leaves with the return.
        windows.push_back(window.get());
        return window;
    };

    // Set to false to count the request without this world hiding the picker in answer.
    bool endsSessionOnRequest = true;
    int insertionStarts = 0;
    int insertionFailures = 0;
    int sessionEndRequests = 0;
    int pickerOpenedPosts = 0;
    std::vector<EmojiPickerInteraction> interactions;
    std::vector<std::string> aliasRequests;
    std::vector<Connection> connections;
    // Declared last so that it is destroyed first, while the objects it refers to still exist.
    std::unique_ptr<PopoverManager> manager;

    PickerWorld() {
        for (int number = 1; number <= 40; ++number) {
            catalogue.push_back(emojiFor(number));
        }
        answers[""] = {};
        answers["a"] = {1, 2};
        answers["ab"] = {1, 2, 3, 4, 5};
        answers["abc"] = {3};
        answers["b"] = {6, 7};
    }

    // Builds the manager; call after changing the world's settings.
    PopoverManager &build() {
        // The size and the emoji factory may have changed since construction, so the list is made
        // again.
        catalogue.clear();
        for (int number = 1; number <= catalogueSize; ++number) {
            catalogue.push_back(emojiFor(number));
        }
        EmojiPickerDataSources sources{
            [this](std::string_view query, int limit) {
                std::vector<SearchResult> results;
                // A query without an entry gets an empty one from the map, and so no results.
                for (const auto number : answers[std::string(query)]) {
                    // Stops adding at the limit: ab with limit 3 yields 1, 2 and 3.
                    if (static_cast<int>(results.size()) < limit) {
                        results.push_back(pickerResult(emojiFor(number)));
                    }
                }
                return results;
            },
            [this]() -> const EmojiAvailability & { return availability; },
            [this]() -> const std::vector<Emoji> & { return catalogue; },
            [] { return std::vector<Emoji>{}; }, nullptr};
        // The dependencies are given by position, so their order must match the declaration.
        manager = std::make_unique<PopoverManager>(PopoverManager::Dependencies{
            insertion, pasteboard, customization, debugLog, clock, queue, std::move(sources),
            [this] { return frontmost; }, *clickMonitor, hub, *screenSource, motion, defaults,
            &updateOffer, makeWindow, [] { return std::string("SESSION"); }});
        manager->setOnInsertionStarted([this] { ++insertionStarts; });
        manager->setOnInsertionFailed([this] { ++insertionFailures; });
        // As the trigger session answers: it ends the session, which hides the picker.
        manager->setOnSessionEndRequested([this] {
            ++sessionEndRequests;
            if (endsSessionOnRequest) {
                manager->hide();
            }
        });
        // Connections from an earlier build are kept, so building twice would count one post
        // twice.
        connections.push_back(hub.usagePickerOpened.connect([this] { ++pickerOpenedPosts; }));
        connections.push_back(hub.customAliasRequested.connect(
            [this](const Emoji &emoji) { aliasRequests.push_back(emoji.id); }));
        connections.push_back(manager->pickerInteraction().connect(
            [this](EmojiPickerInteraction interaction) { interactions.push_back(interaction); }));
        return *manager;
    }

    [[nodiscard]] static TriggerAnchor caret(double x = 100, double y = 200) {
        return {{x, y, 2, 16}, TriggerAnchor::Source::renderedCaret};
    }

    void show(const std::string &query, const TriggerAnchor &anchor = caret()) {
        manager->show(anchor, query, std::nullopt, TriggerTextEvidence::accessibility);
    }

    // Valid while the manager has a current window; the dereference does not check for one.
    [[nodiscard]] PopoverPanel &panel() { return *manager->currentWindow(); }
    [[nodiscard]] EmojiPickerState &state() { return panel().state(); }
    // Needs a window made by the default factory, since the list is otherwise empty.
    [[nodiscard]] FakePopoverPanelWindow &window() { return *windows.back(); }

    [[nodiscard]] std::vector<DebugEvent> events(std::string_view name) const {
        std::vector<DebugEvent> found;
        for (auto &event : debugLog.snapshot()) {
            if (event.name == name) {
                found.push_back(event);
            }
        }
        return found;
    }
};

// The first entry with the key wins. The marker for a missing key lets a test tell it from an
// empty value.
[[nodiscard]] inline std::string field(const DebugEvent &event, std::string_view key) {
    for (const auto &entry : event.fields) {
        if (entry.key == key) {
            return entry.value;
        }
    }
    return "<absent>";
}

} // namespace tavlo::test
