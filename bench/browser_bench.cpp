// The whole program with Chromium started as people start it (no accessibility flag), each round
// with a fresh profile and a fresh program:
// - from Chromium coming to the front (the program's "focus.app") and from the program's request
//   for its pages ("focus.treeRequest") to the page's field being readable (the first
//   "focus.element" that is editable): what the tree request costs;
// - from a key to the picker: the trigger key to "trigger.start", the next letter to
//   "trigger.update".
// Times come from the program's own debug log (wall clock) and the moment each key was sent.
// And, in one program and one Chromium, 20 insertions one after another, each with a letter typed
// 100 ms after Return: from Return to that letter showing in the field (the page's title), the
// program's own insertion and hold of the user's keys in between. `TAVLO_PROGRAM=path` measures
// another build's program.
//
//   tests/e2e/desktop/start-desktop.sh run build/bench/tavlo_browser_bench
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "e2e/app/application_process.h"
#include "foundation/json.h"
// Xlib's macros stay out of everything above.
#include "e2e/input/input_desktop.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr const char *kChromium = "/usr/bin/chromium";

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct LoggedEvent {
    double time = 0;
    std::string name;
    std::string fields; // "key=value key=value"
};

std::vector<LoggedEvent> loggedEvents(const std::filesystem::path &log) {
    std::vector<LoggedEvent> events;
    std::istringstream lines(readFile(log));
    for (std::string line; std::getline(lines, line);) {
        const auto json = parseJson(line);
        if (!json || !json->is_object() || !json->contains("name") || !json->contains("time") ||
            !(*json)["time"].is_number()) {
            continue;
        }
        LoggedEvent event{(*json)["time"].get<double>(), (*json)["name"].get<std::string>(), {}};
        if (json->contains("fields") && (*json)["fields"].is_array()) {
            for (const auto &pair : (*json)["fields"]) {
                if (pair.is_array() && pair.size() == 2 && pair[0].is_string() &&
                    pair[1].is_string()) {
                    event.fields += pair[0].get<std::string>() + "=" + pair[1].get<std::string>() + " ";
                }
            }
        }
        events.push_back(std::move(event));
    }
    return events;
}

// The first event with this name (and these words among its fields) at or after `from`.
std::optional<double> firstEvent(const std::vector<LoggedEvent> &events, std::string_view name,
                                 std::string_view words = {}, double from = 0) {
    for (const auto &event : events) {
        if (event.time >= from && event.name == name && event.fields.find(words) != std::string::npos) {
            return event.time;
        }
    }
    return std::nullopt;
}

// A folder of its own for one round, removed with it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavlo-browser-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One round: a fresh program, then a fresh Chromium with a page whose text area has the focus and
// mirrors its text into the window title.
class Round {
public:
    explicit Round(e2e::HardwareKeyboard &keyboard) : keyboard_(keyboard) {
        for (const auto *name : {"config/io.orvane.tavlo", "state", "cache", "home", "app-config",
                                 "app-cache"}) {
            std::filesystem::create_directories(folder_.path() / name);
        }
        std::ofstream(folder_.path() / "config" / "io.orvane.tavlo" / "defaults.json")
            << R"({"onboardingCompletedVersion": 1})";
        std::ofstream(folder_.path() / "page.html")
            << R"(<!doctype html><html><head><meta charset="utf-8"><title>[]</title></head>)"
            << R"(<body><textarea autofocus rows="6" cols="60" aria-label="Message")"
            << R"( oninput="document.title = '[' + this.value + ']'"></textarea></body></html>)";
    }

    // Empty when everything went as it should, else what did not.
    std::string run() {
        if (auto failure = start(); !failure.empty()) {
            return failure;
        }
        // The field is readable well before this; a person pauses before the trigger anyway.
        wait([] { return false; }, 2s);
        keyboard_.type(" ");
        wait([&] { return pageText() == "h "; }, 5s);
        triggerKeyAt_ = wallSeconds();
        keyboard_.type(":");
        wait([&] { return pageText() == "h :"; }, 5s);
        wait([] { return false; }, 700ms);
        letterKeyAt_ = wallSeconds();
        keyboard_.type("t");
        wait([&] { return pageText() == "h :t"; }, 5s);
        wait([] { return false; }, 700ms);
        keyboard_.press(XK_Escape);
        wait([] { return false; }, 300ms);
        stop();
        return {};
    }

    // First `plainKeys` letters, a second apart: how long each takes to show in the field
    // (`keyToShown`, what the page itself takes). Then insertions one after another, each with a
    // letter typed `keyAfterReturn` after its Return: how long from each Return until the field
    // shows that letter after the emoji. Empty, with `failure` set, when one went wrong.
    std::vector<double> insertAndTypeOn(int plainKeys, int insertions,
                                        std::chrono::milliseconds keyAfterReturn,
                                        std::vector<double> &keyToShown, std::string &failure) {
        std::vector<double> returnToKey;
        if (failure = start(); !failure.empty()) {
            return {};
        }
        std::string shown = "h";
        const auto since = [](std::chrono::steady_clock::time_point start) {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             start)
                .count();
        };
        for (int i = 0; i < plainKeys; ++i) {
            wait([] { return false; }, 1s);
            const auto typedAt = std::chrono::steady_clock::now();
            keyboard_.type("y");
            if (!wait([&] { return pageText() == shown + "y"; }, 5s)) {
                failure = "a letter never showed";
                return {};
            }
            keyToShown.push_back(since(typedAt));
            shown += "y";
        }
        for (int i = 0; i < insertions; ++i) {
            keyboard_.type(" :thumbsup");
            if (!wait([&] { return pageText() == shown + " :thumbsup"; }, 5s) ||
                !wait([&] { return pickerShows(); }, 5s)) {
                failure = "no picker for insertion " + std::to_string(i + 1);
                return {};
            }
            // As a person does, who sees the picker before pressing Return.
            wait([] { return false; }, 300ms);
            keyboard_.press(XK_Return);
            const auto returnAt = std::chrono::steady_clock::now();
            wait([] { return false; }, keyAfterReturn);
            keyboard_.type("x");
            const auto typedOn = [&] {
                const auto text = pageText();
                return text && text->starts_with(shown + " ") && text->ends_with("x") &&
                       !text->ends_with(":thumbsupx");
            };
            if (!wait(typedOn, 5s)) {
                failure = "insertion " + std::to_string(i + 1) + " ended with \"" +
                          pageText().value_or("") + "\"";
                return {};
            }
            returnToKey.push_back(since(returnAt));
            shown = *pageText();
        }
        stop();
        return returnToKey;
    }

private:
    // A fresh program, then Chromium with the page, its first letter typed.
    std::string start() {
        const auto root = folder_.path().string();
        program_ = std::make_unique<e2e::ApplicationProcess>(
            std::vector<std::string>{programPath()},
            std::vector<std::string>{
                "XDG_CONFIG_HOME=" + root + "/config", "XDG_STATE_HOME=" + root + "/state",
                "XDG_CACHE_HOME=" + root + "/cache", "TAVLO_RESOURCES=" TAVLO_RESOURCES_DIR},
            folder_.path() / "tavlo.log");
        // The keyboard hook is up once "tap.start" reaches the log (flushed every 5 s).
        if (!wait([&] { return readFile(logFile()).find("\"tap.start\"") != std::string::npos; },
                  40s)) {
            return "the program never started watching the keyboard";
        }
        const auto command = e2e::chromiumCommand(kChromium, root + "/profile", root + "/page.html");
        browser_ = std::make_unique<e2e::ApplicationProcess>(
            command,
            std::vector<std::string>{"HOME=" + root + "/home",
                                     "XDG_CONFIG_HOME=" + root + "/app-config",
                                     "XDG_CACHE_HOME=" + root + "/app-cache",
                                     "GSETTINGS_BACKEND=memory"},
            folder_.path() / "chromium.log");
        if (!wait([&] { return pageText().has_value(); }, 60s)) {
            return "Chromium showed no page";
        }
        // Keys before the page takes them are lost: the first letter is typed until it shows.
        bool shown = false;
        for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
            keyboard_.type("h");
            shown = wait([&] { return pageText().value_or("").size() > 0; }, 2s);
        }
        if (!shown) {
            return "the page never showed a key";
        }
        return {};
    }
    static std::string programPath() {
        const char *other = std::getenv("TAVLO_PROGRAM");
        return other != nullptr && *other != '\0' ? other : TAVLO_EXECUTABLE;
    }
    void stop() {
        browser_.reset();
        program_.reset(); // SIGTERM: the log is complete afterwards
    }

public:
    [[nodiscard]] std::vector<LoggedEvent> events() const { return loggedEvents(logFile()); }
    [[nodiscard]] double triggerKeyAt() const { return triggerKeyAt_; }
    [[nodiscard]] double letterKeyAt() const { return letterKeyAt_; }

private:
    [[nodiscard]] std::filesystem::path logFile() const {
        return folder_.path() / "state" / "io.orvane.tavlo" / "DebugLog" / "events.jsonl";
    }
    static bool wait(const std::function<bool()> &done, std::chrono::milliseconds patience) {
        return waitUntil([] {}, done, patience);
    }
    [[nodiscard]] bool pickerShows() const {
        return !commandOutput("xdotool search --onlyvisible --pid " +
                              std::to_string(program_->pid()) + " 2>/dev/null")
                    .empty();
    }
    // The page's text as it mirrors it into the title: "[text]".
    static std::optional<std::string> pageText() { return activeWindowMirroredText(); }

    e2e::HardwareKeyboard &keyboard_;
    ScratchFolder folder_;
    std::unique_ptr<e2e::ApplicationProcess> program_;
    std::unique_ptr<e2e::ApplicationProcess> browser_;
    double triggerKeyAt_ = 0;
    double letterKeyAt_ = 0;
};

// Whether the desktop, Chromium and a keyboard device are there, with the keyboard opened; the
// benchmark is skipped, with why, otherwise.
bool readyToRun(benchmark::State &state, std::optional<e2e::HardwareKeyboard> &keyboard) {
    if (!hasDesktop()) {
        state.SkipWithError("needs the end-to-end desktop (start-desktop.sh run ...)");
        return false;
    }
    if (::access(kChromium, X_OK) != 0) {
        state.SkipWithError("chromium is not installed");
        return false;
    }
    keyboard.emplace();
    if (!keyboard->isAvailable()) {
        state.SkipWithError("no keyboard device on the X server");
        return false;
    }
    return true;
}

void chromiumWithoutFlag(benchmark::State &state) {
    std::optional<e2e::HardwareKeyboard> keyboard;
    if (!readyToRun(state, keyboard)) {
        return;
    }
    std::vector<double> requestToReadable;
    std::vector<double> frontToReadable;
    std::vector<double> keyToPicker;
    std::vector<double> keyToUpdate;
    for (auto _ : state) {
        Round round(*keyboard);
        if (const auto failure = round.run(); !failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        const auto events = round.events();
        const auto front = firstEvent(events, "focus.app", "hromium");
        const auto request = firstEvent(events, "focus.treeRequest");
        const auto readable = firstEvent(events, "focus.element", "editable=true", request.value_or(0));
        const auto start = firstEvent(events, "trigger.start", {}, round.triggerKeyAt());
        const auto update = firstEvent(events, "trigger.update", {}, round.letterKeyAt());
        if (!front || !request || !readable || !start || !update) {
            state.SkipWithError("the log lacks the focus, tree request, field or picker events");
            return;
        }
        constexpr double kMs = 1000.0;
        requestToReadable.push_back((*readable - *request) * kMs);
        frontToReadable.push_back((*readable - *front) * kMs);
        keyToPicker.push_back((*start - round.triggerKeyAt()) * kMs);
        keyToUpdate.push_back((*update - round.letterKeyAt()) * kMs);
    }
    const auto worst = [](const std::vector<double> &values) {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    };
    const auto mean = [](const std::vector<double> &values) {
        double sum = 0;
        for (const auto value : values) {
            sum += value;
        }
        return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
    };
    state.counters["requestToReadableMs"] = mean(requestToReadable);
    state.counters["requestToReadableWorstMs"] = worst(requestToReadable);
    state.counters["frontToReadableMs"] = mean(frontToReadable);
    state.counters["keyToPickerMs"] = mean(keyToPicker);
    state.counters["keyToPickerWorstMs"] = worst(keyToPicker);
    state.counters["keyToUpdateMs"] = mean(keyToUpdate);
    state.counters["keyToUpdateWorstMs"] = worst(keyToUpdate);
}

BENCHMARK(chromiumWithoutFlag)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// One program and one Chromium without its flag, 20 insertions: from Return to a letter typed
// 100 ms after it showing in the field; beside it, how long a letter typed alone takes to show.
void chromiumReturnToNextKey(benchmark::State &state) {
    std::optional<e2e::HardwareKeyboard> keyboard;
    if (!readyToRun(state, keyboard)) {
        return;
    }
    constexpr int kPlainKeys = 5;
    constexpr int kInsertions = 20;
    std::vector<double> keyToShown;
    std::vector<double> returnToKey;
    for (auto _ : state) {
        Round round(*keyboard);
        std::string failure;
        returnToKey = round.insertAndTypeOn(kPlainKeys, kInsertions, 100ms, keyToShown, failure);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0
                              : (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
    };
    const auto worst = [](const std::vector<double> &values) {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    };
    state.counters["returnToNextKeyMedianMs"] = median(returnToKey);
    state.counters["returnToNextKeyWorstMs"] = worst(returnToKey);
    state.counters["plainKeyShownMedianMs"] = median(keyToShown);
}

BENCHMARK(chromiumReturnToNextKey)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
} // namespace tavlo

BENCHMARK_MAIN();
