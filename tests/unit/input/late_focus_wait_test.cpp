/*
 * Drives LateFocusWait with scripted key presses, window reports and readable focuses, and checks
 * when kept keys lead to a read of the field. The table rows all run through one test body, which
 * gathers the answers of takeReadableFocus; the two plain tests look at the state in between,
 * through keyTyped, isPending, hasExpired and wereTypedIn. Times are passed in as arguments, so
 * nothing sleeps and the order of the calls is the order of events. Kept keys survive a move to
 * another window of the same application, but not a visit to another application or the end of the
 * five-second wait.
 */
#include "input/late_focus_wait.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using namespace std::chrono_literals;

// The editor and its dialog share the first number, 42, and differ only in the second, so rows can
// change the window without changing the application.
const KeyboardPlace kEditor{42, 0x1400003};
const KeyboardPlace kEditorsDialog{42, 0x1400051};
// Differs in the first number, which decides the answer: after a key in the editor, a focus here
// reads false where the dialog's reads true. Two places whose first number is 0 do not count as
// one application, as the row aProcessNotKnown shows.
const KeyboardPlace kOtherApplication{43, 0x1600007};

// What happens at the keyboard, `at` after the window took it.
struct KeyboardStep {
    // The switch in the table test turns each kind into one call on the wait. It has no default,
    // so a new kind needs its own case there or its steps do nothing.
    enum class Kind { seen, key, readableFocus };
    Kind kind;
    KeyboardPlace place;
    std::chrono::milliseconds at;
};
KeyboardStep seenAt(KeyboardPlace place, std::chrono::milliseconds at) {
    return {KeyboardStep::Kind::seen, place, at};
}
KeyboardStep keyAt(KeyboardPlace place, std::chrono::milliseconds at) {
    return {KeyboardStep::Kind::key, place, at};
}
// Only this kind of step adds an answer to compare, so a row needs one entry in its reads for each
// such step.
KeyboardStep focusReadsAt(KeyboardPlace place, std::chrono::milliseconds at) {
    return {KeyboardStep::Kind::readableFocus, place, at};
}

// The name becomes part of the test's name, so it must be unique among the rows and hold only
// letters, digits and underscores, as GoogleTest demands.
struct LateFocusWaitCase {
    std::string_view name;
    std::vector<KeyboardStep> steps;
    std::vector<bool> reads; // the answer of each readable focus, in order
};

class LateFocusWaitTest : public testing::TestWithParam<LateFocusWaitCase> {};

// Steps run in the order listed and are not sorted by time. The result of keyTyped is dropped here
// because a row is judged by its reads alone.
TEST_P(LateFocusWaitTest, ReadsTheFieldOnceForKeysTypedThereInTime) {
    const MonotonicTime start{std::chrono::hours{1}};
    LateFocusWait wait;
    std::vector<bool> reads;
    for (const auto &step : GetParam().steps) {
        const auto now = start + step.at;
        switch (step.kind) {
        case KeyboardStep::Kind::seen:
            wait.seen(step.place, now);
            break;
        case KeyboardStep::Kind::key:
            (void)wait.keyTyped(step.place, now);
            break;
        case KeyboardStep::Kind::readableFocus:
            reads.push_back(wait.takeReadableFocus(step.place, now));
        }
    }
    // Comparing whole vectors also fails a row that lists too many or too few answers.
    EXPECT_EQ(reads, GetParam().reads);
}

// The wait counts from when the window took the keyboard, not from the key. In focusAfterTheWait
// the read at 5 s comes only 4950 ms after the key, yet answers false; in focusJustInsideTheWait a
// read at 4999 ms answers true. In windowComesBackLater nothing reports the editor's return, so
// the key at 20 s itself marks it, and the read at 21 s is in time.
INSTANTIATE_TEST_SUITE_P(
    Rows, LateFocusWaitTest,
    testing::Values(
        LateFocusWaitCase{"sameWindowInTime",
                          {seenAt(kEditor, 0ms), keyAt(kEditor, 30ms), keyAt(kEditor, 60ms),
                           focusReadsAt(kEditor, 2s)},
                          {true}},
        LateFocusWaitCase{"keysBeforeTheWindowWasReported",
                          {keyAt(kEditor, 0ms), seenAt(kEditor, 40ms), focusReadsAt(kEditor, 1s)},
                          {true}},
        LateFocusWaitCase{
            "onlyOnce",
            {keyAt(kEditor, 0ms), focusReadsAt(kEditor, 1s), focusReadsAt(kEditor, 2s)},
            {true, false}},
        LateFocusWaitCase{"noKeys", {seenAt(kEditor, 0ms), focusReadsAt(kEditor, 1s)}, {false}},
        LateFocusWaitCase{"focusOfAnotherApplication",
                          {keyAt(kEditor, 0ms), focusReadsAt(kOtherApplication, 1s)},
                          {false}},
        // The field read then tells by its own text whether the keys went there.
        LateFocusWaitCase{"focusOfAnotherWindowOfTheApplication",
                          {keyAt(kEditor, 0ms), focusReadsAt(kEditorsDialog, 1s)},
                          {true}},
        LateFocusWaitCase{"theKeyboardMovesToAnotherWindowOfTheApplication",
                          {seenAt(kEditor, 0ms), keyAt(kEditor, 30ms),
                           seenAt(kEditorsDialog, 2s), focusReadsAt(kEditorsDialog, 2200ms)},
                          {true}},
        LateFocusWaitCase{"aProcessNotKnown",
                          {keyAt(KeyboardPlace{0, 0x1400003}, 0ms),
                           focusReadsAt(KeyboardPlace{0, 0x1400051}, 1s)},
                          {false}},
        LateFocusWaitCase{"anotherApplicationInBetween",
                          {keyAt(kEditor, 0ms), seenAt(kOtherApplication, 300ms),
                           seenAt(kEditor, 600ms), focusReadsAt(kEditor, 1s)},
                          {false}},
        LateFocusWaitCase{"focusAfterTheWait",
                          {seenAt(kEditor, 0ms), keyAt(kEditor, 50ms), focusReadsAt(kEditor, 5s)},
                          {false}},
        LateFocusWaitCase{"focusJustInsideTheWait",
                          {seenAt(kEditor, 0ms), keyAt(kEditor, 4s), focusReadsAt(kEditor, 4999ms)},
                          {true}},
        // An application whose focus stays unreadable (off the bus, a terminal): its keys are
        // never kept once its window has had the keyboard for that long.
        LateFocusWaitCase{"keysLongAfterTheWindowCame",
                          {seenAt(kEditor, 0ms), keyAt(kEditor, 6s), focusReadsAt(kEditor, 6100ms)},
                          {false}},
        LateFocusWaitCase{"windowComesBackLater",
                          {seenAt(kEditor, 0ms), seenAt(kOtherApplication, 10s),
                           keyAt(kEditor, 20s), focusReadsAt(kEditor, 21s)},
                          {true}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(LateFocusWait, KeysAreKeptOnlyInsideTheWait) {
    const MonotonicTime start{std::chrono::hours{1}};
    LateFocusWait wait;
    wait.seen(kEditor, start);
    EXPECT_TRUE(wait.keyTyped(kEditor, start + 4s));
    EXPECT_TRUE(wait.isPending(start + 4s));
    EXPECT_FALSE(wait.hasExpired(start + 4s));
    // The end is exclusive: at exactly 5 s the keys are no longer pending but expired, though the
    // last one was typed just a second before.
    EXPECT_FALSE(wait.isPending(start + 5s));
    EXPECT_TRUE(wait.hasExpired(start + 5s));
    EXPECT_FALSE(wait.keyTyped(kEditor, start + 5s));
    EXPECT_FALSE(wait.hasExpired(start + 5s)); // nothing kept any more
}

// A field read in the window every kept key was typed in may show them after text of its own; one
// read elsewhere must show nothing else.
TEST(LateFocusWait, TellsWhetherEveryKeyKeptWasTypedInTheWindow) {
    const MonotonicTime start{std::chrono::hours{1}};
    LateFocusWait wait;
    wait.seen(kEditor, start);
    // With no keys the answer is false, so an empty wait is not mistaken for one whose keys all
    // went to this window.
    EXPECT_FALSE(wait.wereTypedIn(kEditor)); // nothing kept
    ASSERT_TRUE(wait.keyTyped(kEditor, start + 30ms));
    ASSERT_TRUE(wait.keyTyped(kEditor, start + 60ms));
    EXPECT_TRUE(wait.wereTypedIn(kEditor));
    EXPECT_FALSE(wait.wereTypedIn(kEditorsDialog));
    // The dialog belongs to the same application, so its key joins the two from the editor instead
    // of replacing them, and from then on neither window has them all.
    ASSERT_TRUE(wait.keyTyped(kEditorsDialog, start + 90ms));
    EXPECT_FALSE(wait.wereTypedIn(kEditor));
    EXPECT_FALSE(wait.wereTypedIn(kEditorsDialog));
    // Keys kept anew after the first ones were dropped count from their own window.
    wait.forget();
    ASSERT_TRUE(wait.keyTyped(kEditorsDialog, start + 200ms));
    EXPECT_TRUE(wait.wereTypedIn(kEditorsDialog));
    EXPECT_FALSE(wait.wereTypedIn(kEditor));
}

} // namespace
} // namespace tavlo
