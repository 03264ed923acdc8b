#include "input/keyboard_grab_tracker.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// One row: what the focused window heard, then keys pressed; for each key whether the server was
// asked and what the tracker answered. In the steps, "b" is a grab that began, "e" one that
// ended, "o" our own grab taking a key, "k" a key while another client holds the keyboard and
// "f" a key while nobody else does; "p" and "q" are keys our own grab should have taken but did
// not, while another client holds the keyboard ("p") or not ("q": our grab changed meanwhile).
struct GrabCase {
    std::string_view name;
    std::string_view steps;
    std::string_view expected; // per key: "A" asked and another client's, "a" asked and not,
                               // "-" not asked and not another client's
};

class KeyboardGrabTrackerTest : public testing::TestWithParam<GrabCase> {};

TEST_P(KeyboardGrabTrackerTest, AsksOnlyAfterAGrabBeganAndWhileAnotherHoldsTheKeyboard) {
    KeyboardGrabTracker tracker;
    std::string seen;
    for (const char step : GetParam().steps) {
        switch (step) {
        case 'b':
            tracker.grabBegan();
            break;
        case 'e':
            tracker.grabEnded();
            break;
        case 'o':
            tracker.ownGrabTookKey();
            break;
        case 'p':
        case 'q':
            seen += tracker.ownGrabPassedOver([&] { return step == 'p'; }) ? 'A' : 'a';
            break;
        default: {
            bool asked = false;
            const bool other = tracker.keyGoesToOtherClient([&] {
                asked = true;
                return step == 'k';
            });
            seen += asked ? (other ? 'A' : 'a') : (other ? '?' : '-');
        }
        }
    }
    EXPECT_EQ(seen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyboardGrabTrackerTest,
    testing::Values(
        // Keys typed with no grab in sight cost nothing.
        GrabCase{"noGrabAsksNothing", "fff", "---"},
        // A password prompt: every key while it holds the keyboard is its own, and asked again,
        // until the focused window has the keyboard back.
        GrabCase{"promptHoldsTheKeyboard", "bkkkefff", "AAA---"},
        // Our own trigger key's grab: it took its key before the next key came.
        GrabCase{"ownGrabTookAKey", "boefff", "---"},
        // A grab that began and ended between two keys asks nothing.
        GrabCase{"grabOverBeforeTheNextKey", "beff", "--"},
        // An end that went unseen: the next key asks, finds nobody else, and asks no more.
        GrabCase{"missedEndCostsOneQuestion", "bkkfff", "AAa--"},
        // A grab whose owner is not ours nor another's by the time a key comes (it ended unseen).
        GrabCase{"unexplainedGrabAskedOnce", "bfff", "a--"},
        // Another program's grab right after ours.
        GrabCase{"otherAfterOwn", "boebkef", "A-"},
        // A grab on the focused window itself shows that window nothing: a trigger key our grab
        // did not get tells, and the keys after it ask until the grab ends.
        GrabCase{"grabTheFocusedWindowNeverSaw", "pkkef", "AAA-"},
        GrabCase{"ownGrabChangedMeanwhile", "qff", "a--"}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
