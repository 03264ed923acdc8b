#include "input/held_key_replay.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

constexpr KeyCode kO = 32;
constexpr KeyCode kK = 45;

enum class Through { keyboardGrab, heldKeyboard };

struct Taken {
    Through through;
    KeyCode keyCode;
    bool press;
};

using Events = std::vector<HeldKeyReplay::KeyEvent>;

HeldKeyReplay::KeyEvent press(KeyCode keyCode) { return {keyCode, true}; }
HeldKeyReplay::KeyEvent release(KeyCode keyCode) { return {keyCode, false}; }

TEST(HeldKeyReplay, PostsTheKeysInOrderAndAPressTheCoreKeyboardStillHasDownAfterARelease) {
    constexpr auto grab = Through::keyboardGrab;
    constexpr auto held = Through::heldKeyboard;
    struct Case {
        std::string_view name;
        std::vector<Taken> taken;
        Events posted;
    };
    const std::vector<Case> cases{
        {"typed on the held keyboards",
         {{held, kO, true}, {held, kO, false}, {held, kK, true}, {held, kK, false}},
         {press(kO), release(kO), press(kK), release(kK)}},
        {"pressed and released through the keyboard's grab",
         {{grab, kO, true}, {grab, kO, false}, {grab, kK, true}, {grab, kK, false}},
         {press(kO), release(kO), press(kK), release(kK)}},
        // Rolling from Return into "ok": the hold changes over while "o" is down.
        {"pressed through the grab, released on a held keyboard",
         {{grab, kO, true}, {held, kO, false}, {held, kK, true}, {held, kK, false}},
         {release(kO), press(kO), release(kO), press(kK), release(kK)}},
        {"pressed through the grab, still down when the hold ends",
         {{grab, kO, true}, {grab, kK, true}, {grab, kK, false}},
         {release(kO), press(kO), press(kK), release(kK)}},
        {"typed twice, the second time released on a held keyboard",
         {{grab, kO, true}, {grab, kO, false}, {grab, kO, true}, {held, kO, false}},
         {press(kO), release(kO), release(kO), press(kO), release(kO)}},
        {"released through the grab, then typed again on a held keyboard",
         {{grab, kO, true}, {grab, kO, false}, {held, kO, true}, {held, kO, false}},
         {press(kO), release(kO), press(kO), release(kO)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name));
        HeldKeyReplay replay;
        for (const auto &key : c.taken) {
            if (key.through == grab) {
                replay.takeFromKeyboardGrab(key.keyCode, key.press);
            } else {
                replay.takeFromHeldKeyboard(key.keyCode, key.press);
            }
        }
        EXPECT_EQ(replay.take(), c.posted);
        EXPECT_TRUE(replay.empty());
    }
}

// A kept Return handed back once the hold began goes ahead of the keys typed after it; released
// first while the core keyboard still has it down.
TEST(HeldKeyReplay, AHandedBackKeyGoesAheadOfTheHeldKeys) {
    constexpr KeyCode kReturn = 36;
    for (const bool down : {false, true}) {
        HeldKeyReplay replay;
        replay.takeFromKeyboardGrab(kO, true);
        replay.takeFromKeyboardGrab(kO, false);
        replay.putBackFirst(kReturn, down);
        Events expected{press(kReturn), release(kReturn), press(kO), release(kO)};
        if (down) {
            expected.insert(expected.begin(), release(kReturn));
        }
        EXPECT_EQ(replay.take(), expected) << down;
        EXPECT_TRUE(replay.empty());
    }
}

TEST(HeldKeyReplay, AKeyDownThroughTheGrabIsReleasedFirstOnlyInTheReplayItWasHeldFor) {
    HeldKeyReplay replay;
    replay.takeFromKeyboardGrab(kO, true);
    EXPECT_EQ(replay.take(), (Events{release(kO), press(kO)}));
    // The next hold starts afresh: the core keyboard's "o" went down through the replay.
    replay.takeFromHeldKeyboard(kO, false);
    replay.takeFromHeldKeyboard(kO, true);
    EXPECT_EQ(replay.take(), (Events{release(kO), press(kO)}));
}

} // namespace
} // namespace tavlo
