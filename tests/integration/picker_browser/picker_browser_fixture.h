/*
 * Supplies the picker tests with a Qt application, light and dark palettes, optional screenshots,
 * a fixed set of emoji sections and a ready picker. The sections are built from code points: a run
 * becomes emoji, emoji become search results, and results fill the sections. PickerWorld joins a
 * real controller to fakes and a manual clock and queue, so a test sets up the fakes, acts through
 * the controller or a view, and reads the shared state. A widget may be created only once the
 * application exists, which building a PickerWorld takes care of.
 */
#pragma once

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "catalog/emoji_availability.h"
#include "debug_log/debug_log.h"
#include "picker/emoji_picker_controller.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "support/fake_pasteboard.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "unit/picker/picker_fakes.h"

namespace tavlo::test {

// One application for every test of the binary. It is never destroyed: torn down among the static
// destructors at exit, after the test machinery's own, it would crash the finished process.
inline QApplication &browserApplication() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static and not locals that would be gone after the first call.
    static int argc = 1;
    static char name[] = "picker_browser_tests";
    static char *argv[] = {name, nullptr};
    static auto *application = new QApplication(argc, argv);
    return *application;
}

// The palette the theme controller's window adapter gives a light or dark window.
inline void applyScheme(QWidget &widget, bool dark) {
    // Each call starts from a fresh palette. Going from dark to light therefore drops the dark
    // Base and Text, which the light branch does not set.
    QPalette palette;
    if (dark) {
        palette.setColor(QPalette::Window, QColor(36, 36, 40));
        palette.setColor(QPalette::WindowText, QColor(236, 236, 236));
        palette.setColor(QPalette::Base, QColor(28, 28, 30));
        palette.setColor(QPalette::Text, QColor(236, 236, 236));
    } else {
        palette.setColor(QPalette::Window, QColor(240, 240, 242));
        palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    }
    widget.setPalette(palette);
}

inline void saveScreenshot(QWidget &widget, const std::string &name) {
    // Without this variable nothing is rendered or written, so the tests also run where no
    // pictures are wanted.
    const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR");
    if (!folder) {
        return;
    }
    // Creates missing parent folders too and is content with a folder that exists.
    QDir().mkpath(QString::fromUtf8(folder));
    const auto path = QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png";
    // A picture that cannot be saved fails the test but lets it run on. An earlier file of the
    // same name is replaced.
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

// Real emoji of every category, so screenshots show what users see.
inline Emoji realEmoji(const std::string &hexcode, const std::string &text,
                       const std::string &label, std::int64_t group) {
    Emoji emoji(hexcode, text, label);
    emoji.group = group;
    return emoji;
}

// Encodes one code point as UTF-8: the lead byte tells the length, and each later byte carries six
// bits. U+2764 takes three bytes, E2 9D A4, and U+1F600 takes four, F0 9F 98 80. It expects a
// valid code point, up to 0x10FFFF and not a surrogate.
inline std::string utf8(char32_t codePoint) {
    std::string out;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// Gives each emoji the same score, tier and band, so no result outranks another and the order is
// that of the input.
inline std::vector<SearchResult> resultsOf(const std::vector<Emoji> &emojis) {
    std::vector<SearchResult> results;
    for (const auto &emoji : emojis) {
        results.emplace_back(emoji, 1.0, SearchTier::label, SearchBand::ofTier(SearchTier::label));
    }
    return results;
}

// A run of consecutive code points as emoji of one category.
inline std::vector<Emoji> emojiRun(char32_t first, int count, std::int64_t group,
                                   const std::string &labelPrefix) {
    std::vector<Emoji> emojis;
    for (int index = 0; index < count; ++index) {
        const auto codePoint = first + static_cast<char32_t>(index);
        char hex[16];
        // Upper-case hex without padding, such as "1F600". Eight digits and the end mark are the
        // most it can need, so 16 characters suffice.
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(codePoint));
        emojis.push_back(realEmoji(hex, utf8(codePoint), labelPrefix + " " + std::to_string(index),
                                   group));
    }
    return emojis;
}

// Favorites, smileys (48), animals (30), food (24), travel (24), objects (16), flags (5): enough
// rows to scroll, every section with real glyphs.
inline std::vector<ExpandedEmojiSection> browserSections() {
    using ID = ExpandedEmojiSection::ID;
    auto smileys = emojiRun(0x1F600, 48, 0, "smiley");
    // Must come before the smileys are copied into results below. The menu tests look for this
    // name in the header.
    smileys[0].label = "grinning face";
    std::vector<Emoji> flags;
    // Flags are sequences and not single code points, so emojiRun cannot make them. Countries are
    // pairs of regional indicators, and the pirate flag joins a black flag and a skull with
    // U+200D. The hexcode lists the same code points as the text.
    for (const auto &[hex, pair, label] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"1F1E9-1F1EA", utf8(0x1F1E9) + utf8(0x1F1EA), "flag: Germany"},
             {"1F1EB-1F1F7", utf8(0x1F1EB) + utf8(0x1F1F7), "flag: France"},
             {"1F1EF-1F1F5", utf8(0x1F1EF) + utf8(0x1F1F5), "flag: Japan"},
             {"1F1EE-1F1F9", utf8(0x1F1EE) + utf8(0x1F1F9), "flag: Italy"},
             {"1F3F4-200D-2620-FE0F",
              utf8(0x1F3F4) + utf8(0x200D) + utf8(0x2620) + utf8(0xFE0F), "pirate flag"}}) {
        flags.push_back(realEmoji(hex, pair, label, 9));
    }
    // Two of the three are smileys that also stand in their own section, so an id alone does not
    // name a cell. The heart has to stay third, where a test looks for it.
    const std::vector<Emoji> favorites = {smileys[2], smileys[13], realEmoji("2764-FE0F",
                                                                             utf8(0x2764) +
                                                                                 utf8(0xFE0F),
                                                                             "red heart", 6)};
    // Tests pick sections by position, 1 for smileys and 2 for animals, and count on symbols being
    // absent. Keep the order, and add new sections with care.
    return {
        {ID::favorites(), resultsOf(favorites)},
        {ID::category(EmojiCategory::smileysAndPeople), resultsOf(smileys)},
        {ID::category(EmojiCategory::animalsAndNature), resultsOf(emojiRun(0x1F400, 30, 3, "animal"))},
        {ID::category(EmojiCategory::foodAndDrink), resultsOf(emojiRun(0x1F345, 24, 4, "food"))},
        {ID::category(EmojiCategory::travelAndPlaces), resultsOf(emojiRun(0x1F680, 24, 5, "travel"))},
        {ID::category(EmojiCategory::objects), resultsOf(emojiRun(0x1F4A1, 16, 7, "object"))},
        {ID::category(EmojiCategory::flags), resultsOf(flags)},
    };
}

// The picker model and controller of one showing, with recording fakes behind them.
struct PickerWorld {
    // The body runs after the members are built, so no member may be a widget or need the
    // application while it is constructed.
    PickerWorld() { browserApplication(); }

    // The queue and the log take this clock, and the controller takes the fakes, so the order of
    // the members is the order of need. Destruction runs the other way, and the controller goes
    // first.
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    RecordingInsertion insertion;
    FakePasteboard pasteboard;
    FakeCustomization customization;
    EmojiAvailability availability;
    std::vector<Emoji> catalogue;
    FixedMotionPreference motion{false};
    EmojiGlyphCache glyphs;
    // Several of its callbacks hold `this`, so a world has to stay where it was built. They return
    // the current catalogue and availability when called, which lets a test fill the catalogue
    // afterwards. The search callback finds nothing, whatever the query.
    EmojiPickerController controller{
        EmojiPickerController::Services{
            insertion, pasteboard, customization, log, clock, queue,
            [](std::string_view, int) { return std::vector<SearchResult>{}; },
            [this]() -> const EmojiAvailability & { return availability; },
            [this]() -> const std::vector<Emoji> & { return catalogue; },
            [] { return std::vector<Emoji>{}; }, [](std::vector<Emoji> emojis) { return emojis; },
            [](const UsageAnalyticsAction &) {}},
        EmojiPickerController::ReplacementTarget{}, std::nullopt};
    // A shorthand for the controller's own state, declared after the controller because it is
    // bound to it.
    EmojiPickerState &state = controller.state();
};

} // namespace tavlo::test
