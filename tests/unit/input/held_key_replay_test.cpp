#include "input/held_key_replay.h"

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// Keycodes of the usual layout.
constexpr KeyCode kShift = 50;
constexpr KeyCode kControl = 37;
constexpr KeyCode kReturn = 36;
constexpr KeyCode kSpace = 65;
constexpr KeyCode kA = 38;
constexpr KeyCode kB = 56;
constexpr KeyCode kO = 32;
constexpr KeyCode kK = 45;
const std::set<KeyCode> kModifiers{kShift, kControl};

using Events = std::vector<HeldKeyReplay::KeyEvent>;

// The user's keys as typed.
HeldKeyReplay::KeyEvent press(KeyCode keyCode) { return {keyCode, true, true}; }
HeldKeyReplay::KeyEvent release(KeyCode keyCode) { return {keyCode, false, true}; }
// Keys of ours that set the core keyboard's state around them.
HeldKeyReplay::KeyEvent ourPress(KeyCode keyCode) { return {keyCode, true, false}; }
HeldKeyReplay::KeyEvent ourRelease(KeyCode keyCode) { return {keyCode, false, false}; }

Events typed(std::initializer_list<KeyCode> keys) {
    Events events;
    for (const auto key : keys) {
        events.push_back(press(key));
        events.push_back(release(key));
    }
    return events;
}
Events operator+(Events first, const Events &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct Row {
    std::string_view name;
    Events held; // as typed, the kind of each ignored
    // Down when the hold ends.
    std::set<KeyCode> core;
    std::set<KeyCode> xtest;
    std::set<KeyCode> physical;
    Events posted;
    std::set<KeyCode> xtestAfter;
};

class HeldKeyReplayTest : public testing::TestWithParam<Row> {};

// Each key with the modifiers that were down as it was typed, whatever the keyboards show when the
// hold ends, and each press where it counts; afterwards a modifier the user holds is down, and
// nothing else of XTEST's.
TEST_P(HeldKeyReplayTest, PostsTheKeysWithTheModifiersOfTheirTime) {
    const auto &row = GetParam();
    HeldKeyReplay replay;
    for (const auto &key : row.held) {
        replay.hold(key.keyCode, key.press);
    }
    const auto result = replay.take({row.core, row.xtest, row.physical, kModifiers}, true);
    EXPECT_EQ(result.events, row.posted);
    EXPECT_EQ(result.xtestAfter, row.xtestAfter);
    EXPECT_TRUE(replay.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HeldKeyReplayTest,
    testing::Values(
        Row{"typed while held, nothing down", typed({kO, kK}), {}, {}, {}, typed({kO, kK}), {}},
        Row{"pressed through the grab, still down",
            Events{press(kO)} + typed({kK}),
            {kO},
            {},
            {kO},
            Events{ourRelease(kO), press(kO)} + typed({kK}),
            {kO}},
        Row{"typed twice, down through the grab the second time",
            typed({kO}) + Events{press(kO)},
            {kO},
            {},
            {kO},
            Events{ourRelease(kO)} + typed({kO}) + Events{press(kO)},
            {kO}},
        // " aB" right after Return, Shift still down as the hold ends: it went down through the
        // keyboard's grab, so the core keyboard has it down, but " a" was typed without it.
        Row{"a capital typed last, Shift still down",
            typed({kSpace, kA}) + Events{press(kShift)} + typed({kB}),
            {kShift},
            {},
            {kShift},
            Events{ourRelease(kShift)} + typed({kSpace, kA}) + Events{press(kShift)} + typed({kB}),
            {kShift}},
        Row{"control pressed behind the letters, still down",
            typed({kSpace, kA}) + Events{press(kControl)},
            {kControl},
            {},
            {kControl},
            Events{ourRelease(kControl)} + typed({kSpace, kA}) + Events{press(kControl)},
            {kControl}},
        Row{"control pressed and let go behind the letters",
            typed({kSpace, kA}) + typed({kControl}),
            {},
            {},
            {},
            typed({kSpace, kA}) + typed({kControl}),
            {}},
        Row{"shift held from before the hold to after it",
            typed({kA}),
            {kShift},
            {},
            {kShift},
            typed({kA}),
            {}},
        // Held on the physical keyboards: the core keyboard never saw Shift come up, and our keys
        // pressed it back through XTEST meanwhile.
        Row{"shift let go during the hold, pressed back by our keys",
            typed({kA}) + Events{release(kShift)} + typed({kB}),
            {kShift},
            {kShift},
            {},
            typed({kA}) + Events{release(kShift)} + typed({kB}),
            {}},
        Row{"shift let go during the hold, its release taken by a held keyboard",
            typed({kA}) + Events{release(kShift)} + typed({kB}),
            {kShift},
            {},
            {},
            typed({kA}) + Events{release(kShift)} + typed({kB}),
            {}},
        // Shift+Return, then "A" and Shift let go through the keyboard's grab.
        Row{"a capital before Shift came up, the core keyboard shows it up",
            typed({kA}) + Events{release(kShift)} + typed({kB}),
            {},
            {},
            {},
            Events{ourPress(kShift)} + typed({kA}) + Events{release(kShift)} + typed({kB}),
            {}},
        // Shift+Return, Shift let go through the keyboard's grab before any other key: it is up
        // already, and no tap of it reaches the application, only its release, which changes
        // nothing there.
        Row{"shift let go before any key",
            Events{release(kShift)},
            {},
            {},
            {},
            Events{release(kShift)},
            {}},
        Row{"the user holds a modifier again by the end",
            typed({kShift, kA}),
            {},
            {},
            {kShift},
            typed({kShift, kA}) + Events{ourPress(kShift)},
            {kShift}},
        Row{"a modifier only XTEST holds",
            typed({kA}),
            {kControl},
            {kControl},
            {},
            Events{ourRelease(kControl)} + typed({kA}),
            {}},
        Row{"a key left down on XTEST and on the core keyboard",
            typed({kA}),
            {kO},
            {kO},
            {},
            typed({kA}) + Events{ourRelease(kO)},
            {}},
        Row{"a key the core keyboard has down that no keyboard holds",
            {},
            {kReturn},
            {},
            {},
            Events{ourRelease(kReturn)},
            {}},
        Row{"a replayed key the user still holds",
            Events{press(kK)},
            {},
            {},
            {kK},
            Events{press(kK)},
            {kK}}),
    [](const auto &info) {
        // "a capital typed last" -> "aCapitalTypedLast"
        std::string name;
        bool wordStart = false;
        for (const char c : info.param.name) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                wordStart = !name.empty();
                continue;
            }
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            wordStart = false;
        }
        return name;
    });

// A kept Return handed back once the hold began goes ahead of the keys typed after it, and still
// down on the core keyboard (its release not seen yet) it is released first.
TEST(HeldKeyReplay, AHandedBackKeyGoesAheadOfTheHeldKeys) {
    for (const bool down : {false, true}) {
        HeldKeyReplay replay;
        replay.hold(kO, true);
        replay.hold(kO, false);
        replay.putBackFirst(kReturn);
        const std::set<KeyCode> core = down ? std::set<KeyCode>{kReturn} : std::set<KeyCode>{};
        Events expected = typed({kReturn, kO});
        if (down) {
            expected.insert(expected.begin(), ourRelease(kReturn));
        }
        EXPECT_EQ(replay.take({core, {}, {}, kModifiers}, true).events, expected) << down;
        EXPECT_TRUE(replay.empty());
    }
}

// While a run of the synthesiser goes on, keys of XTEST's that no keyboard of the user's holds may
// be its own: they stay.
TEST(HeldKeyReplay, LeavesTheKeysOfXtestAloneWhenAskedTo) {
    HeldKeyReplay replay;
    replay.hold(kA, true);
    replay.hold(kA, false);
    const auto result = replay.take({{kO}, {kO}, {}, kModifiers}, false);
    EXPECT_EQ(result.events, typed({kA}));
    EXPECT_EQ(result.xtestAfter, (std::set<KeyCode>{kO}));
}

} // namespace
} // namespace tavlo
