#include "input/typed_trigger_tracker.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "foundation/text.h"
#include "support/manual_clock.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr KeyCodeMap kNamed{};
constexpr KeyCode kQueryLetter = 38;
constexpr KeyCode kHome = 110;

// One key of a row. Text keys are written as their characters; the others by name.
struct Step {
    std::string characters;
    KeyCode keyCode = kQueryLetter;
    ModifierFlags flags = 0;
    bool swallowed = false;
};

std::vector<Step> typed(std::string_view text) {
    std::vector<Step> steps;
    for (const auto &character : graphemeClusters(text)) {
        steps.push_back({character});
    }
    return steps;
}
Step key(KeyCode code, std::string characters = {}, bool swallowed = false) {
    return {std::move(characters), code, 0, swallowed};
}
std::vector<Step> operator+(std::vector<Step> steps, const std::vector<Step> &more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}
std::vector<Step> operator+(std::vector<Step> steps, const Step &more) {
    steps.push_back(more);
    return steps;
}

KeystrokeConsumptionState acceptingState(std::string trigger = ":",
                                         TriggerStart start = TriggerStart::inField) {
    KeystrokeConsumptionState state;
    state.acceptsTrigger = true;
    state.triggerStart = start;
    state.triggerCharacter = std::move(trigger);
    return state;
}

// A row's keys played 20 ms apart, with the state published before the first: after each key, '1'
// or '0' for whether a trigger is under way; before the first key and after each, for whether the
// next key may start one.
struct Played {
    std::string underWay;
    std::string mayStart;
};

Played play(const std::vector<Step> &keys, const KeystrokeConsumptionState &state) {
    ManualClock clock;
    DebugLog log(clock);
    TypedTriggerTracker tracker(log);
    tracker.published(state, 0);
    Played played{{}, std::string(1, tracker.mayStartNext() ? '1' : '0')};
    std::uint64_t number = 0;
    for (const auto &step : keys) {
        const TypedKey key{step.characters, step.keyCode, step.flags, step.swallowed, ++number};
        played.underWay += tracker.keyDown(key, state, 0, clock.uptime()) ? '1' : '0';
        played.mayStart += tracker.mayStartNext() ? '1' : '0';
        clock.advance(20ms);
    }
    return played;
}

struct TrackerCase {
    std::string_view name;
    std::vector<Step> keys;
    // After each key: '1' while a trigger is under way, '0' otherwise.
    std::string underWay;
    KeystrokeConsumptionState state = acceptingState();
};

class TypedTriggerTrackerTest : public testing::TestWithParam<TrackerCase> {};

TEST_P(TypedTriggerTrackerTest, FollowsTheKeysAsTheDetectorJudgesThem) {
    EXPECT_EQ(play(GetParam().keys, GetParam().state).underWay, GetParam().underWay);
}

const std::string kLongQuery(30, 'a');

INSTANTIATE_TEST_SUITE_P(
    Rows, TypedTriggerTrackerTest,
    testing::Values(
        TrackerCase{"atTheStart", typed(":tada"), "11111"},
        TrackerCase{"afterASpace", typed("hi :fire"), "00011111"},
        TrackerCase{"afterALineBreak", typed("hi\n:x"), "00011"},
        TrackerCase{"afterPunctuation", typed("(:x"), "011"},
        TrackerCase{"afterAWordCharacterNever", typed("ab:c"), "0000"},
        TrackerCase{"timeOfDayNever", typed("10:30"), "00000"},
        TrackerCase{"smileyEnds", typed(":)"), "10"},
        TrackerCase{"spaceEnds", typed(":ab c"), "11100"},
        TrackerCase{"triggerAfterTrigger", typed("::"), "11"},
        TrackerCase{"plusNeedsADigit", typed(":+1"), "101"},
        TrackerCase{"eastAsianQueryNever", typed(":\xE6\x97\xA5"), "10"},
        TrackerCase{"accentedQuery", typed(":caf\xC3\xA9"), "11111"},
        TrackerCase{"thirtyQueryCharactersAtMost", typed(":" + kLongQuery + "a"),
                    std::string(31, '1') + "0"},
        TrackerCase{"backspaceKeepsTheRest", typed(":ab") + key(kNamed.deleteKey, "\b"), "1111"},
        TrackerCase{"backspaceOverTheTriggerEnds",
                    typed(":a") + key(kNamed.deleteKey, "\b") + key(kNamed.deleteKey, "\b"),
                    "1110"},
        TrackerCase{"backspaceBackIntoATrigger",
                    typed(":a ") + key(kNamed.deleteKey, "\b") + typed("b"), "11011"},
        TrackerCase{"returnEnds", typed(":tada") + key(kNamed.enter, "\r", true), "111110"},
        TrackerCase{"returnToTheApplicationEnds", typed(":x") + key(kNamed.enter, "\r"), "110"},
        TrackerCase{"keypadEnterEnds", typed(":x") + key(kNamed.returnKey, "\r", true), "110"},
        TrackerCase{"escapeEnds", typed(":x") + key(kNamed.escape, "\x1b", true), "110"},
        TrackerCase{"arrowInThePickerKeepsIt",
                    typed(":x") + key(kNamed.downArrow, {}, true) + typed("y"), "1111"},
        TrackerCase{"arrowInTheFieldEnds", typed(":x") + key(kNamed.leftArrow) + typed("y"),
                    "1100"},
        TrackerCase{"tabEnds", typed(":x") + key(kNamed.tab, "\t"), "110"},
        TrackerCase{"deleteEnds", typed(":x") + key(kNamed.forwardDelete), "110"},
        TrackerCase{"homeEnds", typed(":x") + key(kHome) + typed("y"), "1100"},
        TrackerCase{"shortcutEnds",
                    typed(":x") + Step{"v", kQueryLetter, kCommandModifier} + typed("y"), "1100"},
        TrackerCase{"capitalsAreQueryCharacters",
                    typed(":") + Step{"T", kQueryLetter, kShiftModifier} + typed("ada"), "11111"},
        TrackerCase{"aFieldThatTakesNoTrigger", typed(":tada"), "00000",
                    [] {
                        auto state = acceptingState();
                        state.acceptsTrigger = false;
                        return state;
                    }()},
        TrackerCase{"anotherTriggerCharacter", typed(";smi :x"), "1111000", acceptingState(";")}),
    [](const auto &row) { return std::string(row.param.name); });

class TypedTriggerTrackerEndsTest : public testing::Test {
protected:
    bool press(std::string_view characters, const KeystrokeConsumptionState &state,
               std::uint64_t handled = 0) {
        const TypedKey key{std::string(characters), kQueryLetter, 0, false, ++number};
        return tracker.keyDown(key, state, handled, clock.uptime());
    }

    ManualClock clock;
    DebugLog log{clock};
    TypedTriggerTracker tracker{log};
    std::uint64_t number = 0;
    KeystrokeConsumptionState state = acceptingState();
};

TEST_F(TypedTriggerTrackerEndsTest, AFocusChangeEndsItAndForgetsWhatWasTyped) {
    ASSERT_TRUE(press(":", state));
    auto moved = state;
    ++moved.focusRevision;
    tracker.published(moved, 0);
    EXPECT_FALSE(tracker.isUnderWay(clock.uptime()));
    EXPECT_FALSE(press("x", moved)) << "the new field's text is not the old one's";
}

// The session that opened for the trigger and closed (Escape, a click outside, the insertion)
// ends it; a session seen open before the main thread had read the trigger is an earlier one.
TEST_F(TypedTriggerTrackerEndsTest, TheSessionsEndAsPublishedEndsIt) {
    auto open = state;
    open.isSessionActive = true;
    EXPECT_FALSE(press(" ", open)); // ends an earlier session, which the main thread has not read
    ASSERT_TRUE(press(":", open));  // key 2
    tracker.published(open, 1);
    tracker.published(state, 1); // that earlier session ended: not this trigger's
    EXPECT_TRUE(press("t", state, 1));
    tracker.published(open, 2); // the main thread read ":" and opened a session for it
    EXPECT_TRUE(tracker.isUnderWay(clock.uptime()));
    tracker.published(state, 3);
    EXPECT_FALSE(tracker.isUnderWay(clock.uptime()));
    EXPECT_FALSE(press("a", state, 3));
}

TEST_F(TypedTriggerTrackerEndsTest, EndsAtItsIdleLimitFromTheLastKey) {
    ASSERT_TRUE(press(":", state));
    clock.advance(TypedTriggerTracker::kIdleLimit - 1ms);
    ASSERT_TRUE(press("t", state));
    EXPECT_EQ(tracker.endsAt(), clock.uptime() + TypedTriggerTracker::kIdleLimit);
    clock.advance(TypedTriggerTracker::kIdleLimit - 1ms);
    EXPECT_FALSE(tracker.expire(clock.uptime()));
    EXPECT_TRUE(tracker.isUnderWay(clock.uptime()));
    clock.advance(1ms);
    EXPECT_FALSE(tracker.isUnderWay(clock.uptime()));
    EXPECT_TRUE(tracker.expire(clock.uptime()));
    EXPECT_EQ(tracker.endsAt(), std::nullopt);
    EXPECT_FALSE(press("a", state)) << "a query typed after its end starts nothing";
}

TEST_F(TypedTriggerTrackerEndsTest, TellsWhereTheNextKeyMayStartATrigger) {
    EXPECT_FALSE(tracker.mayStartNext()) << "nothing published yet";
    (void)press("h", state);
    EXPECT_FALSE(tracker.mayStartNext()) << "in a word";
    (void)press(" ", state);
    EXPECT_TRUE(tracker.mayStartNext());
    (void)press(":", state);
    EXPECT_FALSE(tracker.mayStartNext()) << "one is under way";
    auto moved = state;
    ++moved.focusRevision;
    tracker.published(moved, 0);
    EXPECT_TRUE(tracker.mayStartNext()) << "nothing known of the new field";
    auto closed = moved;
    closed.acceptsTrigger = false;
    tracker.published(closed, 0);
    EXPECT_FALSE(tracker.mayStartNext());
}

// Where the next key may start a trigger, before the first key of a row and after each: '1' where
// it may. In a field the program reads, at every word start and before anything is known of the
// text; in a page that hides its text, only at a word start after text typed there (not typed
// first, nor right after Return or Home); nowhere else, not even at a word start. A trigger is
// still followed where none may start: a terminal's ":w" holds Return for a moment.
struct StartCase {
    std::string_view name;
    TriggerStart start;
    std::vector<Step> keys;
    std::string mayStart;
    std::string underWay;
};

class TypedTriggerTrackerStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(TypedTriggerTrackerStartTest, MayStartOnlyWhereTheFocusLetsOne) {
    const auto &row = GetParam();
    const auto played = play(row.keys, acceptingState(":", row.start));
    EXPECT_EQ(played.mayStart, row.mayStart);
    EXPECT_EQ(played.underWay, row.underWay);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TypedTriggerTrackerStartTest,
    testing::Values(StartCase{"readableField", TriggerStart::inField, typed("hi :x y"), "10010010",
                              "0001100"},
                    StartCase{"readableFieldAfterReturn", TriggerStart::inField,
                              typed("ls") + key(kNamed.enter, "\r"), "1001", "000"},
                    StartCase{"pageThatHidesItsText", TriggerStart::afterTypedText,
                              typed("hi :x y"), "00010010", "0001100"},
                    StartCase{"pageThatHidesItsTextAfterReturn", TriggerStart::afterTypedText,
                              typed("ls") + key(kNamed.enter, "\r") + typed(" "), "00001", "0000"},
                    StartCase{"pageThatHidesItsTextAfterHome", TriggerStart::afterTypedText,
                              typed("hi ") + key(kHome) + typed(" "), "000101", "00000"},
                    StartCase{"windowWithoutAField", TriggerStart::nowhere, typed("hi :x y"),
                              "00000000", "0001100"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(TypedTriggerTrackerEndsTest, NothingIsUnderWayWithoutAPublishedState) {
    EXPECT_FALSE(press(":", KeystrokeConsumptionState{}));
    EXPECT_FALSE(press("x", KeystrokeConsumptionState{}));
}

} // namespace
} // namespace tavlo
