#include "input/keystroke_monitor.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "input/synthetic_key_ledger.h"
#include "input/typed_trigger_tracker.h"
#include "support/fake_event_tap_host.h"
#include "support/fake_restart_manager.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/stepping_clock.h"

namespace tavlo {
namespace {

constexpr KeyCodeMap kKeys{};
constexpr KeyCode kLetterA = 38;

struct SwallowCase {
    std::string_view name;
    KeyCode keyCode;
    ModifierFlags flags;
    KeystrokeConsumptionState state;
    bool consumed;
};

KeystrokeConsumptionState stateWith(bool shows, std::optional<bool> pending, bool buffered,
                                    bool canCopy) {
    KeystrokeConsumptionState state;
    state.showsPicker = shows;
    state.pendingDetectionShowsPicker = pending;
    state.bufferedDetectionShowsPicker = buffered;
    state.canCopyFocusedEmoji = canCopy;
    return state;
}

// Typing in an editable field with ":" as the trigger character; no picker.
KeystrokeConsumptionState typingState() {
    auto state = stateWith(false, {}, false, false);
    state.acceptsTrigger = true;
    state.triggerStart = TriggerStart::inField;
    state.triggerCharacter = ":";
    return state;
}

class KeystrokeMonitorSwallowTest : public testing::TestWithParam<SwallowCase> {};

TEST_P(KeystrokeMonitorSwallowTest, DecidesFromSnapshot) {
    const auto &row = GetParam();
    EXPECT_EQ(KeystrokeMonitor::shouldConsume(row.keyCode, row.flags, row.state), row.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeystrokeMonitorSwallowTest,
    testing::Values(
        SwallowCase{"downWhilePickerShows", kKeys.downArrow, 0, stateWith(true, {}, false, false),
                    true},
        SwallowCase{"downWhileHidden", kKeys.downArrow, 0, stateWith(false, {}, false, false),
                    false},
        SwallowCase{"pendingFalseWins", kKeys.downArrow, 0, stateWith(true, false, true, false),
                    false},
        SwallowCase{"pendingTrueWins", kKeys.enter, 0, stateWith(false, true, false, false), true},
        SwallowCase{"bufferedWithoutPending", kKeys.escape, 0, stateWith(false, {}, true, false),
                    true},
        SwallowCase{"shiftArrowIsThePickers", kKeys.leftArrow, kShiftModifier,
                    stateWith(true, {}, false, false), true},
        SwallowCase{"ctrlReturnIsTheApplications", kKeys.enter, kCommandModifier,
                    stateWith(true, {}, false, false), false},
        SwallowCase{"altLeftIsTheApplications", kKeys.leftArrow, kOptionModifier,
                    stateWith(true, {}, false, false), false},
        SwallowCase{"superDownIsTheApplications", kKeys.downArrow, kControlModifier,
                    stateWith(true, true, true, false), false},
        SwallowCase{"capsLockedArrowIsThePickers", kKeys.downArrow, 0x10000,
                    stateWith(true, {}, false, false), true},
        SwallowCase{"keypadEnter", kKeys.returnKey, kShiftModifier,
                    stateWith(true, {}, false, false), true},
        SwallowCase{"copyWhenCopyable", 54, kCommandModifier, stateWith(true, {}, false, true),
                    true},
        SwallowCase{"copyWhenNothingToCopy", 54, kCommandModifier,
                    stateWith(true, {}, false, false), false},
        SwallowCase{"copyWithShiftNever", 54, kCommandModifier | kShiftModifier,
                    stateWith(true, {}, false, true), false},
        SwallowCase{"settingsWhilePickerShows", 59, kCommandModifier,
                    stateWith(true, {}, false, false), true},
        SwallowCase{"settingsWhileHidden", 59, kCommandModifier, stateWith(false, {}, false, true),
                    false},
        SwallowCase{"capsLockDoesNotMatter", 59, kCommandModifier | 0x10000,
                    stateWith(true, {}, false, false), true},
        SwallowCase{"letterNever", kLetterA, 0, stateWith(true, true, true, true), false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(KeystrokeMonitor, GrabsOnlyKeysTheRuleSwallows) {
    auto state = stateWith(true, {}, false, false);
    const auto keys = KeystrokeMonitor::swallowedKeys(state);
    EXPECT_EQ(keys.size(),
              7u * 2u + 1u); // navigation keys plain and with Shift, the settings shortcut
    EXPECT_TRUE(keys.contains({kKeys.downArrow, kShiftModifier}));
    EXPECT_TRUE(keys.contains({59, kCommandModifier}));
    EXPECT_FALSE(keys.contains({54, kCommandModifier}));
    EXPECT_TRUE(KeystrokeMonitor::swallowedKeys(stateWith(false, false, true, false)).empty());
    // A trigger being typed: every navigation key is held, whatever the rule will decide for it.
    const auto typing = stateWith(false, false, false, true);
    const auto held = KeystrokeMonitor::swallowedKeys(typing, true);
    EXPECT_EQ(held.size(), 7u * 2u + 1u); // and the copy shortcut the rule swallows
    EXPECT_TRUE(held.contains({kKeys.enter, 0}));
    EXPECT_TRUE(held.contains({kKeys.escape, kShiftModifier}));
}

class KeystrokeMonitorTest : public testing::Test, public KeystrokeMonitorDelegate {
protected:
    void SetUp() override { makeMonitor(); }

    void makeMonitor() {
        auto host = std::make_unique<FakeEventTapHost>();
        auto scheduler = std::make_unique<FakeRecoveryScheduler>();
        hostPtr = host.get();
        schedulerPtr = scheduler.get();
        monitor = std::make_unique<KeystrokeMonitor>(KeystrokeMonitor::Dependencies{
            std::move(host), std::move(scheduler), [this] { return processTrusted; }, queue, clock,
            hub, log, &ledger});
        monitor->setDelegate(this, snapshot);
        monitor->setRestartManager(&restartManager);
    }

    void handleKeyDown(const std::string &characters, KeyCode keyCode, ModifierFlags flags,
                       KeyDestination destination) override {
        keys.push_back({characters, keyCode, flags, destination});
        if (onKeyDown) {
            onKeyDown();
        }
    }
    void handleFlagsChanged(ModifierFlags flags) override { flagChanges.push_back(flags); }
    void handleCharacterlessKey() override { ++characterlessKeys; }
    void handleCapturePaused() override {}

    EventDisposition send(TapEventType type, KeyCode code, std::string characters = {},
                          ModifierFlags flags = 0, bool synthetic = false) {
        TapEvent event;
        event.type = type;
        event.keyCode = code;
        event.characters = std::move(characters);
        event.flags = flags;
        event.fromSyntheticDevice = synthetic;
        return hostPtr->send(event);
    }
    void disable(const std::string &reason) {
        TapEvent event;
        event.type = TapEventType::tapDisabled;
        event.disabledReason = reason;
        hostPtr->send(event);
        queue.runUntilIdle();
    }
    [[nodiscard]] std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const auto &event : log.snapshot()) {
            names.push_back(event.name);
        }
        return names;
    }

    struct Key {
        std::string characters;
        KeyCode keyCode;
        ModifierFlags flags;
        KeyDestination destination;
    };
    ManualClock clock;
    ManualMainQueue queue{clock};
    NotificationHub hub;
    DebugLog log{clock};
    SyntheticKeyLedger ledger{clock};
    FakeRestartManager restartManager;
    std::shared_ptr<KeystrokeConsumptionSnapshot> snapshot =
        std::make_shared<KeystrokeConsumptionSnapshot>();
    bool processTrusted = true;
    FakeEventTapHost *hostPtr = nullptr;
    FakeRecoveryScheduler *schedulerPtr = nullptr;
    std::unique_ptr<KeystrokeMonitor> monitor;
    std::vector<Key> keys;
    std::function<void()> onKeyDown; // the session's part, after a key was recorded
    std::vector<ModifierFlags> flagChanges;
    int characterlessKeys = 0;
};

TEST_F(KeystrokeMonitorTest, DeliversKeysToMainThreadInOrder) {
    EXPECT_EQ(hostPtr->startCount, 1);
    EXPECT_EQ(send(TapEventType::keyDown, kLetterA, "a"), EventDisposition::forward);
    send(TapEventType::flagsChanged, 50, {}, kShiftModifier);
    send(TapEventType::keyDown, 47, ":", kShiftModifier);
    EXPECT_TRUE(keys.empty()); // nothing runs on the hook's thread
    queue.runUntilIdle();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].characters, "a");
    EXPECT_EQ(keys[1].characters, ":");
    EXPECT_EQ(keys[1].flags, kShiftModifier);
    EXPECT_EQ(flagChanges, std::vector<ModifierFlags>{kShiftModifier});
}

TEST_F(KeystrokeMonitorTest, DropsCharacterlessKeysExceptEditingAndNavigation) {
    send(TapEventType::keyDown, 21); // a dead key
    send(TapEventType::keyDown, kKeys.tab);
    send(TapEventType::keyDown, kKeys.deleteKey);
    send(TapEventType::keyDown, kKeys.forwardDelete);
    send(TapEventType::keyDown, kKeys.upArrow);
    queue.runUntilIdle();
    std::vector<KeyCode> codes;
    for (const auto &key : keys) {
        codes.push_back(key.keyCode);
    }
    EXPECT_EQ(codes, (std::vector<KeyCode>{kKeys.tab, kKeys.deleteKey, kKeys.forwardDelete,
                                           kKeys.upArrow}));
    // The dead key is told apart: where the keys alone witness the typing, it spoils them.
    EXPECT_EQ(characterlessKeys, 1);
}

// Every key a grab of ours held back, whatever becomes of it, marks the time an application may
// report that grab as a focus move; a key no grab held does not.
TEST_F(KeystrokeMonitorTest, KeysHeldByAGrabMarkWhenTheGrabWas) {
    send(TapEventType::keyDown, kLetterA, "a");
    EXPECT_EQ(ledger.sinceGrabbedKey(), std::nullopt);
    ledger.recordPress(kKeys.enter);
    EXPECT_EQ(send(TapEventType::grabbedKeyDown, kKeys.enter, "\r", 0, true),
              EventDisposition::forward); // our own, passed on
    clock.advance(std::chrono::milliseconds{40});
    EXPECT_EQ(ledger.sinceGrabbedKey(), std::chrono::milliseconds{40});
    EXPECT_EQ(send(TapEventType::grabbedKeyDown, kKeys.downArrow),
              EventDisposition::forward); // the user's, handed on
    EXPECT_EQ(ledger.sinceGrabbedKey(), MonotonicTime::duration::zero());
}

TEST_F(KeystrokeMonitorTest, OwnSyntheticKeysPassUntouched) {
    monitor->consumptionStateChanged(stateWith(true, {}, false, false));
    snapshot->store(stateWith(true, {}, false, false));
    ledger.recordPress(kKeys.enter);
    ledger.recordPress(kLetterA);
    // Our own Return, held back by the grab, and our own letter: neither delivered nor swallowed.
    EXPECT_EQ(hostPtr->sendKey(kKeys.enter, "\r", 0, true), EventDisposition::forward);
    EXPECT_EQ(hostPtr->sendKey(kLetterA, "a", 0, true), EventDisposition::forward);
    queue.runUntilIdle();
    EXPECT_TRUE(keys.empty());
    // Another XTEST client's Return is the user's.
    EXPECT_EQ(hostPtr->sendKey(kKeys.enter, "\r", 0, true), EventDisposition::consume);
    queue.runUntilIdle();
    EXPECT_EQ(keys.size(), 1u);
}

// A BackSpace run stops once a key of the user's reaches the application; our own keys and keys the
// picker swallows do not count.
TEST_F(KeystrokeMonitorTest, TheUsersKeysForTheApplicationEndABackspaceRun) {
    monitor->consumptionStateChanged(stateWith(true, {}, false, false));
    snapshot->store(stateWith(true, {}, false, false));
    ASSERT_TRUE(ledger.claimDeletion());
    ledger.recordPress(kLetterA);
    hostPtr->sendKey(kLetterA, "a", 0, true);
    EXPECT_EQ(hostPtr->sendKey(kKeys.downArrow), EventDisposition::consume);
    clock.advance(std::chrono::milliseconds{5});
    EXPECT_TRUE(ledger.claimDeletion());
    clock.advance(std::chrono::milliseconds{1});
    hostPtr->sendKey(kLetterA, "a");
    clock.advance(std::chrono::milliseconds{5});
    EXPECT_FALSE(ledger.claimDeletion());
}

// Each key reaches the session once, with the fate the hook gave it: a grabbed key as the rule
// decided it, a key without a grab as the application's, whatever the snapshot says by then.
TEST_F(KeystrokeMonitorTest, EveryKeyArrivesOnceWithItsFate) {
    monitor->consumptionStateChanged(stateWith(true, {}, false, false));
    snapshot->store(stateWith(true, {}, false, false));
    EXPECT_EQ(hostPtr->sendKey(kKeys.downArrow), EventDisposition::consume);
    EXPECT_EQ(hostPtr->sendKey(kKeys.enter, "\r", kCommandModifier), EventDisposition::forward);
    // The grab was still held when a newer snapshot said "no picker": the key goes on to the
    // application.
    snapshot->store(stateWith(false, {}, false, false));
    EXPECT_EQ(hostPtr->sendKey(kKeys.upArrow), EventDisposition::forward);
    // The snapshot says "picker" before the grab took: the Return typed meanwhile is the
    // application's.
    monitor->consumptionStateChanged(stateWith(false, {}, false, false));
    snapshot->store(stateWith(false, {}, true, false));
    EXPECT_EQ(hostPtr->sendKey(kKeys.enter, "\r"), EventDisposition::forward);
    queue.runUntilIdle();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].destination, KeyDestination::picker);
    EXPECT_EQ(keys[1].destination, KeyDestination::application);
    EXPECT_EQ(keys[2].destination, KeyDestination::application);
    EXPECT_EQ(keys[3].destination, KeyDestination::application);
}

// A password prompt holds the keyboard: its keys reach the session as another client's, without
// their characters, and start no trigger of the hook's own (its grabs stay as they were). The log
// says once that keys went there, and nothing of them.
TEST_F(KeystrokeMonitorTest, KeysAnotherClientTakesArriveAsItsWithoutTheirCharacters) {
    constexpr KeyCode kSemicolon = 47;
    hostPtr->keysTyping[":"] = {{kSemicolon, kShiftModifier}};
    snapshot->store(typingState());
    monitor->consumptionStateChanged(typingState());
    const auto updates = hostPtr->swallowUpdates.size();
    const auto toPrompt = [this](KeyCode code, std::string characters, ModifierFlags flags = 0) {
        TapEvent event;
        event.keyCode = code;
        event.characters = std::move(characters);
        event.flags = flags;
        event.toOtherClient = true;
        return hostPtr->send(event);
    };
    EXPECT_EQ(toPrompt(kSemicolon, ":", kShiftModifier), EventDisposition::forward);
    EXPECT_EQ(toPrompt(kLetterA, "h"), EventDisposition::forward);
    EXPECT_EQ(toPrompt(kKeys.enter, "\r"), EventDisposition::forward);
    EXPECT_EQ(hostPtr->swallowUpdates.size(), updates) << "no trigger was read from them";
    send(TapEventType::keyDown, kLetterA, "a");
    toPrompt(kLetterA, "x");
    queue.runUntilIdle();
    std::vector<std::pair<std::string, KeyDestination>> seen;
    for (const auto &key : keys) {
        seen.emplace_back(key.characters, key.destination);
    }
    const auto other = KeyDestination::otherClient;
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, KeyDestination>>{
                        {"", other},
                        {"", other},
                        {"", other},
                        {"a", KeyDestination::application},
                        {"", other}}));
    const auto names = eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "tap.keysToOtherClient"), 2);
    for (const auto &event : log.snapshot()) {
        EXPECT_TRUE(event.fields.empty()) << event.name;
    }
}

// ":tada" and Return typed in one burst: the Return reaches the hook before the session has read
// the letters, while the snapshot still says "no picker". The hook read the trigger itself and
// grabbed Return from ":" on; the Return waits until the session has handled the letters and is
// then the picker's; the letter typed after it reaches the session after it.
TEST_F(KeystrokeMonitorTest, ANavigationKeyWaitsForTheKeysTypedBeforeIt) {
    const auto publish = [this](bool buffered) {
        auto state = typingState();
        state.bufferedDetectionShowsPicker = buffered;
        snapshot->store(state);
        monitor->consumptionStateChanged(state);
    };
    publish(false);
    ASSERT_FALSE(hostPtr->swallowed.contains({kKeys.enter, 0})) << "no grab before a trigger";
    onKeyDown = [&] {
        if (keys.size() == 5) {
            publish(true); // the keystroke buffer now ends with a trigger
        }
    };
    std::atomic<bool> returnComing{false};
    std::atomic<bool> typed{false};
    std::thread mainThread([&] {
        while (!returnComing) { // the burst is faster than the main thread
            std::this_thread::yield();
        }
        while (!typed) {
            queue.runUntilIdle();
            std::this_thread::yield();
        }
        queue.runUntilIdle();
    });
    for (const auto *letter : {":", "t", "a", "d", "a"}) {
        EXPECT_EQ(hostPtr->sendKey(kLetterA, letter), EventDisposition::forward);
    }
    EXPECT_TRUE(hostPtr->swallowed.contains({kKeys.enter, 0}));
    returnComing = true;
    const auto returnFate = hostPtr->sendKey(kKeys.enter, "\r");
    hostPtr->sendKey(kLetterA, "o");
    typed = true;
    mainThread.join();
    EXPECT_EQ(returnFate, EventDisposition::consume);
    std::string order;
    for (const auto &key : keys) {
        order += key.characters;
    }
    EXPECT_EQ(order, ":tada\ro");
    ASSERT_EQ(keys.size(), 7u);
    EXPECT_EQ(keys[5].destination, KeyDestination::picker);
}

// No grab stands in a field where the user types: the picker's keys are grabbed from a trigger's
// first key to its end, or while the published state may swallow them, and only then. Where the
// next key may start a trigger, only the keys that type the trigger character are grabbed, from
// the first trigger on: the hook finds them in its keymap.
TEST_F(KeystrokeMonitorTest, GrabsThePickersKeysOnlyWhileATriggerIsTyped) {
    constexpr KeyCode kSemicolon = 47;
    hostPtr->keysTyping[":"] = {{kSemicolon, kShiftModifier}};
    hostPtr->keysTyping[";"] = {{kSemicolon, 0}};
    const auto publish = [this](const KeystrokeConsumptionState &state) {
        snapshot->store(state);
        monitor->consumptionStateChanged(state);
    };
    const auto typeColon = [this] { return hostPtr->sendKey(kSemicolon, ":", kShiftModifier); };
    const auto holdsReturn = [this] { return hostPtr->swallowed.contains({kKeys.enter, 0}); };
    const auto grabsOnlyTheKeysOf = [this](std::string_view character) {
        return hostPtr->swallowed.empty() && hostPtr->grabbedCharacter == character;
    };
    EXPECT_TRUE(grabsOnlyTheKeysOf("")) << "no field known yet";
    publish(typingState());
    EXPECT_TRUE(grabsOnlyTheKeysOf(":")) << "a trigger may start right away in a new field";
    hostPtr->sendKey(kLetterA, "h");
    EXPECT_TRUE(grabsOnlyTheKeysOf("")) << "a word under way starts no trigger";
    hostPtr->sendKey(kLetterA, "i");
    hostPtr->sendKey(kLetterA, " ");
    EXPECT_TRUE(grabsOnlyTheKeysOf(":"));
    EXPECT_EQ(hostPtr->sendKey(kKeys.downArrow), EventDisposition::forward);
    EXPECT_FALSE(hostPtr->grabs(kSemicolon, 0)) << "the key's other level is not grabbed";
    ASSERT_TRUE(hostPtr->grabs(kSemicolon, kShiftModifier)) << "the first trigger is held too";
    EXPECT_EQ(typeColon(), EventDisposition::forward) << "the trigger key goes on at once";
    EXPECT_TRUE(holdsReturn());
    EXPECT_TRUE(hostPtr->swallowed.contains({kKeys.upArrow, kShiftModifier}));
    EXPECT_EQ(hostPtr->grabbedCharacter, "") << "no trigger starts inside one";
    const auto updates = hostPtr->swallowUpdates.size();
    hostPtr->sendKey(kLetterA, "x");
    EXPECT_EQ(hostPtr->swallowUpdates.size(), updates) << "set once per trigger, not per key";
    hostPtr->sendKey(kLetterA, " ");
    EXPECT_TRUE(grabsOnlyTheKeysOf(":"));
    hostPtr->sendKey(kLetterA, " ");
    EXPECT_EQ(typeColon(), EventDisposition::forward);
    EXPECT_TRUE(holdsReturn());

    // Escape ends it as the main thread publishes that the session ended.
    queue.runUntilIdle();
    auto open = typingState();
    open.isSessionActive = true;
    open.showsPicker = true;
    publish(open);
    EXPECT_EQ(hostPtr->sendKey(kKeys.escape, "\x1b"), EventDisposition::consume);
    queue.runUntilIdle();
    publish(typingState());
    EXPECT_TRUE(grabsOnlyTheKeysOf(":"));

    // A trigger nobody follows lets its keys go at its idle limit, with no key to tell the hook.
    typeColon();
    queue.runUntilIdle();
    ASSERT_TRUE(holdsReturn());
    queue.advance(TypedTriggerTracker::kIdleLimit);
    EXPECT_TRUE(grabsOnlyTheKeysOf(":"));

    // Another trigger character: its own keys.
    auto semicolon = typingState();
    semicolon.triggerCharacter = ";";
    publish(semicolon);
    EXPECT_TRUE(grabsOnlyTheKeysOf(";"));
    EXPECT_FALSE(hostPtr->grabs(kSemicolon, kShiftModifier));

    // A field that takes no trigger: nothing is grabbed for one.
    auto password = typingState();
    password.acceptsTrigger = false;
    password.triggerStart = TriggerStart::nowhere;
    publish(password);
    EXPECT_TRUE(grabsOnlyTheKeysOf(""));
    typeColon();
    EXPECT_TRUE(grabsOnlyTheKeysOf(""));
}

// A window with no text field the program can read (a terminal): the trigger character's keys are
// never held there, so a stopped program delays none of them and another program may grab them.
// A trigger typed there is still followed, in case a field appears. In a page that hides its text,
// they are held only once text was typed there.
TEST_F(KeystrokeMonitorTest, GrabsTheTriggerKeysOnlyWhereTheFocusLetsATriggerStart) {
    constexpr KeyCode kSemicolon = 47;
    hostPtr->keysTyping[":"] = {{kSemicolon, kShiftModifier}};
    const auto publish = [this](const KeystrokeConsumptionState &state) {
        snapshot->store(state);
        monitor->consumptionStateChanged(state);
    };
    const auto armed = [this] { return hostPtr->grabbedCharacter == ":"; };
    auto terminal = typingState();
    terminal.triggerStart = TriggerStart::nowhere;
    publish(terminal);
    EXPECT_FALSE(armed());
    hostPtr->sendKey(kLetterA, " ");
    EXPECT_FALSE(armed()) << "a word start, but no field";
    hostPtr->sendKey(kSemicolon, ":", kShiftModifier);
    EXPECT_TRUE(hostPtr->swallowed.contains({kKeys.enter, 0})) << "the trigger is still followed";
    hostPtr->sendKey(kLetterA, " ");
    EXPECT_FALSE(armed());

    auto page = typingState();
    page.triggerStart = TriggerStart::afterTypedText;
    ++page.focusRevision;
    publish(page);
    EXPECT_FALSE(armed()) << "nothing typed in the page yet";
    hostPtr->sendKey(kLetterA, "h");
    EXPECT_FALSE(armed());
    hostPtr->sendKey(kLetterA, " ");
    EXPECT_TRUE(armed());

    // Back in a readable field, the focus change arms them before a key is typed there.
    auto field = typingState();
    field.focusRevision = page.focusRevision + 1;
    publish(field);
    EXPECT_TRUE(armed());
    terminal.focusRevision = field.focusRevision + 1;
    publish(terminal);
    EXPECT_FALSE(armed());
}

// The main thread never gets to the keys (busy, or the program stopped). A navigation key outside a
// trigger is decided at once on the snapshot; one inside a trigger waits, up to its limit.
TEST(KeystrokeMonitorWaits, OnlyInsideATriggerAndNeverLongerThanTheLimit) {
    SteppingClock clock(KeystrokeHandoff::kHoldLimit / 4);
    ManualClock queueClock;
    ManualMainQueue queue{queueClock};
    NotificationHub hub;
    DebugLog log{queueClock};
    auto host = std::make_unique<FakeEventTapHost>();
    auto *hostPtr = host.get();
    KeystrokeMonitor monitor({std::move(host), std::make_unique<FakeRecoveryScheduler>(),
                              [] { return true; }, queue, clock, hub, log, nullptr});
    struct Silent final : KeystrokeMonitorDelegate {
        void handleKeyDown(const std::string &, KeyCode, ModifierFlags, KeyDestination) override {}
        void handleFlagsChanged(ModifierFlags) override {}
        void handleCapturePaused() override {}
    } delegate;
    auto snapshot = std::make_shared<KeystrokeConsumptionSnapshot>();
    auto state = typingState();
    state.bufferedDetectionShowsPicker = true; // the rule grabs the picker's keys
    snapshot->store(state);
    monitor.setDelegate(&delegate, snapshot);
    monitor.consumptionStateChanged(state);
    const auto unawaited = [&log] {
        int count = 0;
        for (const auto &event : log.snapshot()) {
            count += event.name == "tap.keyDecidedUnawaited" ? 1 : 0;
        }
        return count;
    };
    hostPtr->sendKey(kLetterA, "a"); // never handled
    EXPECT_EQ(hostPtr->sendKey(kKeys.downArrow), EventDisposition::consume);
    EXPECT_EQ(unawaited(), 0) << "outside a trigger nothing waits";
    hostPtr->sendKey(kLetterA, " ");
    hostPtr->sendKey(kLetterA, ":");
    hostPtr->sendKey(kLetterA, "t");
    EXPECT_EQ(hostPtr->sendKey(kKeys.enter, "\r"), EventDisposition::consume);
    EXPECT_EQ(unawaited(), 1) << "inside one the key waited, up to the limit";
}

// A key the session saw late is logged with how long it waited for the main thread and how long
// handling it took; quick keys are not.
TEST_F(KeystrokeMonitorTest, LogsAKeyTheSessionSawLate) {
    monitor->consumptionStateChanged(stateWith(true, {}, false, false));
    snapshot->store(stateWith(true, {}, false, false));
    ASSERT_EQ(hostPtr->sendKey(kKeys.enter, "\r"), EventDisposition::consume);
    onKeyDown = [this] {
        clock.advance(KeystrokeMonitor::kLateKeyThreshold + std::chrono::milliseconds{100});
    };
    clock.advance(std::chrono::milliseconds{20});
    queue.runUntilIdle();
    ASSERT_EQ(keys.size(), 1u);
    std::vector<DebugEvent> late;
    for (const auto &event : log.snapshot()) {
        if (event.name == "tap.keyLate") {
            late.push_back(event);
        }
    }
    ASSERT_EQ(late.size(), 1u);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto &field : late[0].fields) {
        fields.emplace_back(field.key, field.value);
    }
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{
                          {"queuedMs", "20"}, {"handlingMs", "250"}, {"destination", "picker"}}));

    onKeyDown = {};
    hostPtr->sendKey(kLetterA, "a");
    queue.runUntilIdle();
    const auto names = eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "tap.keyLate"), 1);
}

// The picker's keys are counted for the ledger as they go to the session and as it handles them:
// the keys held behind a kept Return wait until the session has acted on it, however busy it was.
TEST_F(KeystrokeMonitorTest, TellsTheLedgerWhenTheSessionHasHandledAKeptReturn) {
    monitor->consumptionStateChanged(stateWith(true, {}, false, false));
    snapshot->store(stateWith(true, {}, false, false));
    ledger.setHookWake([] {});
    ASSERT_EQ(hostPtr->sendKey(kKeys.enter, "\r"), EventDisposition::consume);
    ledger.holdUserKeysForReturn(); // as the hook does once it kept the Return
    onKeyDown = [this] { clock.advance(SyntheticKeyLedger::kHoldLimit); }; // a first picker built
    clock.advance(std::chrono::milliseconds{100});
    EXPECT_NE(ledger.userKeysHeldUntil(), std::nullopt);
    queue.runUntilIdle();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(ledger.userKeysHeldUntil(), clock.uptime() + SyntheticKeyLedger::kHoldLimit)
        << "the limit counts from the session's handling";
    ledger.setHookWake({});
}

TEST_F(KeystrokeMonitorTest, RefusedGrabIsLoggedOnceAndNeverDisablesTheHook) {
    TapEvent refused;
    refused.type = TapEventType::grabRefused;
    refused.keyCode = kKeys.leftArrow;
    refused.flags = kShiftModifier;
    hostPtr->send(refused);
    hostPtr->send(refused);
    queue.runUntilIdle();
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"tap.start", "tap.grabRefused"}));
    EXPECT_TRUE(hostPtr->running);
    EXPECT_EQ(hostPtr->stopCount, 0);
    EXPECT_TRUE(schedulerPtr->delays.empty());
    EXPECT_TRUE(restartManager.restartReasons.empty());
}

TEST_F(KeystrokeMonitorTest, ReleaseJoinsTheHookThreadBeforeAnythingGoes) {
    auto *host = hostPtr;
    int joinsSeen = 0;
    host->onJoin = [&] { joinsSeen = host->joinCount; };
    monitor.reset();
    EXPECT_EQ(joinsSeen, 1);
}

TEST_F(KeystrokeMonitorTest, WithoutDelegateNothingIsSwallowed) {
    snapshot->store(stateWith(true, {}, false, false));
    monitor->setDelegate(nullptr, nullptr);
    EXPECT_EQ(send(TapEventType::grabbedKeyDown, kKeys.downArrow), EventDisposition::forward);
}

TEST_F(KeystrokeMonitorTest, RepublishedStateUpdatesGrabs) {
    monitor->consumptionStateChanged(stateWith(true, {}, false, true));
    EXPECT_TRUE(hostPtr->swallowed.contains({54, kCommandModifier}));
    monitor->consumptionStateChanged(stateWith(false, {}, false, false));
    EXPECT_TRUE(hostPtr->swallowed.empty());
}

TEST_F(KeystrokeMonitorTest, RestartsTwiceThenRequestsRelaunch) {
    std::vector<std::string> reasons;
    const auto connection =
        hub.keystrokeTapWasDisabled.connect([&](const std::string &r) { reasons.push_back(r); });
    for (int i = 0; i < 3; ++i) {
        disable("connection lost");
        if (i < 2) {
            EXPECT_TRUE(schedulerPtr->fire());
        }
        clock.advance(std::chrono::seconds{10});
    }
    EXPECT_EQ(schedulerPtr->delays, (std::vector<std::chrono::nanoseconds>{
                                        std::chrono::seconds{1}, std::chrono::seconds{2}}));
    EXPECT_EQ(hostPtr->startCount, 3);
    EXPECT_EQ(reasons.size(), 3u);
    EXPECT_EQ(restartManager.refreshCalls, 3);
    EXPECT_FALSE(monitor->isMonitoringRequested());
    ASSERT_EQ(restartManager.restartReasons.size(), 1u);
    EXPECT_EQ(restartManager.restartReasons[0],
              "keyboard monitoring was repeatedly disabled by the system (connection lost)");
    const auto events = log.snapshot();
    EXPECT_EQ(events.back().name, "tap.restartRequested");
    EXPECT_EQ(events.back().fields[1].value, "3");
}

TEST_F(KeystrokeMonitorTest, DisablesFarApartRestartAfterOneSecondEachTime) {
    for (int i = 0; i < 3; ++i) {
        disable("connection lost");
        EXPECT_TRUE(schedulerPtr->fire());
        clock.advance(std::chrono::seconds{40});
    }
    EXPECT_EQ(schedulerPtr->delays,
              (std::vector<std::chrono::nanoseconds>(3, std::chrono::seconds{1})));
    EXPECT_TRUE(restartManager.restartReasons.empty());
}

TEST_F(KeystrokeMonitorTest, StopVoidsPendingRestart) {
    disable("connection lost");
    auto pending = schedulerPtr->pending;
    monitor->stop();
    ASSERT_TRUE(pending);
    pending();
    EXPECT_EQ(hostPtr->startCount, 1);
}

TEST_F(KeystrokeMonitorTest, RestartWithoutTrustLeavesHookOffAndLogsNothing) {
    disable("connection lost");
    restartManager.trusted = false;
    const auto before = log.snapshot().size();
    EXPECT_TRUE(schedulerPtr->fire());
    EXPECT_EQ(hostPtr->startCount, 1);
    EXPECT_EQ(log.snapshot().size(), before);
    EXPECT_TRUE(monitor->isMonitoringRequested());
}

TEST_F(KeystrokeMonitorTest, CreationFailureMarksAccessDeniedOnce) {
    hostPtr->failCreation();
    queue.runUntilIdle();
    EXPECT_EQ(restartManager.creationFailures, 1);
    monitor->setRestartManager(nullptr);
    hostPtr->start({}, [this] { monitor->handleTapCreationFailure(); });
    hostPtr->failCreation();
    queue.runUntilIdle();
    // Without a restart manager the failure counts as a disabled hook.
    EXPECT_EQ(schedulerPtr->delays.size(), 1u);
    EXPECT_EQ(eventNames(),
              (std::vector<std::string>{"tap.start", "tap.createFailed", "tap.createFailed"}));
}

TEST_F(KeystrokeMonitorTest, UntrustedProcessStartsNoHook) {
    processTrusted = false;
    makeMonitor();
    EXPECT_EQ(hostPtr->startCount, 0);
}

} // namespace
} // namespace tavlo
