#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "input/event_tap_hosting.h"

namespace tavlo {

// A keyboard hook driven by the test: `send` hands an event to the current handler as the hook's
// thread would, `failCreation` reports a hook that could not be set up. Records starts, stops and
// the grab sets. The test's thread plays the hook's thread.
class FakeEventTapHost final : public EventTapHosting {
public:
    void start(EventHandler eventHandler, FailureHandler failureHandler) override {
        ++startCount;
        handler = std::move(eventHandler);
        failure = std::move(failureHandler);
        running = true;
    }
    void stop() override {
        ++stopCount;
        running = false;
        swallowed.clear();
        grabbedCharacter.clear();
    }
    void stopAndJoin() override {
        stop();
        ++joinCount;
        if (onJoin) {
            onJoin();
        }
    }
    void setSwallowedKeys(std::set<SwallowedKey> keys, std::string triggerCharacter) override {
        swallowed = running ? std::move(keys) : std::set<SwallowedKey>{};
        grabbedCharacter = running ? std::move(triggerCharacter) : std::string{};
        swallowUpdates.push_back(swallowed);
    }

    void setCapturePaused(bool paused) override { capturePaused = paused; }

    EventDisposition send(const TapEvent &event) {
        return running && handler ? handler(event) : EventDisposition::forward;
    }
    // Whether a grab holds the key with exactly these modifiers: one of the grab set, or one that
    // types the grabbed character in the fake's keymap (`keysTyping`).
    [[nodiscard]] bool grabs(KeyCode keyCode, ModifierFlags flags) const {
        const SwallowedKey key{keyCode, flags & kShortcutModifierMask};
        const auto typing = keysTyping.find(grabbedCharacter);
        return swallowed.contains(key) ||
               (typing != keysTyping.end() && typing->second.contains(key));
    }
    // A key as the hook reports it: held back by a grab when one holds it, else already on its
    // way to the application.
    EventDisposition sendKey(KeyCode keyCode, std::string characters = {}, ModifierFlags flags = 0,
                             bool synthetic = false) {
        TapEvent event;
        event.type = grabs(keyCode, flags) ? TapEventType::grabbedKeyDown : TapEventType::keyDown;
        event.keyCode = keyCode;
        event.characters = std::move(characters);
        event.flags = flags;
        event.fromSyntheticDevice = synthetic;
        return send(event);
    }
    void failCreation() {
        running = false;
        auto report = std::move(failure);
        handler = nullptr;
        if (report) {
            report();
        }
    }

    EventHandler handler;
    FailureHandler failure;
    bool running = false;
    int startCount = 0;
    int stopCount = 0;
    int joinCount = 0;
    std::function<void()> onJoin; // runs inside stopAndJoin
    std::set<SwallowedKey> swallowed;
    std::vector<std::set<SwallowedKey>> swallowUpdates;
    std::string grabbedCharacter; // the keys that type it are grabbed too
    // What types each character in the fake's keymap.
    std::map<std::string, std::set<SwallowedKey>, std::less<>> keysTyping;
    bool capturePaused = false;
};

// A scheduler whose pending action the test fires or inspects. Main thread of the test.
class FakeRecoveryScheduler final : public EventTapRecoveryScheduling {
public:
    void schedule(std::chrono::nanoseconds delay, std::function<void()> action) override {
        delays.push_back(delay);
        pending = std::move(action);
    }
    void cancel() override {
        ++cancelCount;
        pending = nullptr;
    }
    bool fire() {
        auto action = std::move(pending);
        pending = nullptr;
        if (!action) {
            return false;
        }
        action();
        return true;
    }

    std::function<void()> pending;
    std::vector<std::chrono::nanoseconds> delays;
    int cancelCount = 0;
};

} // namespace tavlo
