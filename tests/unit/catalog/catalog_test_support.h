#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "debug_log/debug_log.h"
#include "catalog/emoji.h"
#include "catalog/search_vocabulary.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo::testing_catalog {

struct EmojiFixture {
    std::string hexcode;
    std::string unicode;
    std::string label;
    std::vector<std::string> tags;
    std::vector<std::string> shortcodes;
    std::optional<std::int64_t> group = 0;
    std::optional<std::int64_t> subgroup;
    std::optional<std::int64_t> order;
};

inline Emoji makeEmoji(const EmojiFixture &fixture) {
    Emoji emoji(fixture.hexcode, fixture.unicode, fixture.label);
    emoji.tags = fixture.tags;
    emoji.shortcodes = fixture.shortcodes;
    emoji.group = fixture.group;
    emoji.subgroup = fixture.subgroup;
    emoji.order = fixture.order;
    emoji.version = 1.0;
    emoji.type = 1;
    return emoji;
}

// A log, a main queue and a stepped background for building vocabularies in tests.
struct VocabularyHarness {
    ManualClock clock;
    DebugLog log{clock};
    ManualMainQueue mainQueue{clock};
    SteppedExecutor background;

    std::unique_ptr<SearchVocabulary> make(SearchVocabulary::Sources sources) {
        return std::make_unique<SearchVocabulary>(std::move(sources), log, mainQueue, background);
    }

    // Runs queued background builds and the main-queue work they post.
    void settle() {
        while (background.runAll() > 0 || mainQueue.runUntilIdle() > 0) {
        }
    }

    [[nodiscard]] std::vector<DebugEvent> events(std::string_view name) const {
        auto all = log.snapshot();
        std::erase_if(all, [name](const DebugEvent &event) { return event.name != name; });
        return all;
    }
};

// A folder of this process and test, so parallel test runs never share one.
inline std::filesystem::path uniqueTemporaryDirectory(std::string_view prefix) {
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path() /
           (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + test->test_suite_name() +
            "-" + test->name());
}

inline std::vector<std::string> ids(const std::vector<MatchVerdict> &verdicts) {
    std::vector<std::string> out;
    for (const auto &verdict : verdicts) {
        out.push_back(verdict.emoji->id);
    }
    return out;
}

inline const MatchVerdict *verdictFor(const std::vector<MatchVerdict> &verdicts,
                                      std::string_view hexcode) {
    const auto found = std::find_if(verdicts.begin(), verdicts.end(), [hexcode](const auto &v) {
        return v.emoji->hexcode == hexcode;
    });
    return found == verdicts.end() ? nullptr : &*found;
}

} // namespace tavlo::testing_catalog
