#pragma once

#include "accessibility/focused_application.h"
#include "insertion/emoji_insertion.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavlo {

class AccessibilityPlatform;
class Clock;
class DebugLog;
class EmojiUsageRecording;
class KeysOnlyWindow;
class MainQueue;
class SyntheticKeyLedger;

// The emoji insertion of the Linux desktop, built in one place for the program and the benchmarks:
// the focused field through the accessibility bus (this program's own fields through Qt), keys through
// XTEST, the verified text replacer on a worker thread of its own, and the insertion queue on the main
// thread. The composition root keeps it and hands out `inserting()`.
//
// Teardown on the main thread: the queue stops its jobs, the worker's trips to the main thread are
// withdrawn, then the worker is joined. Main thread.
class SystemEmojiInsertion {
public:
    struct Dependencies {
        AccessibilityPlatform &accessibility;
        std::function<std::optional<FocusedApplication>()> frontmost;
        MainQueue &mainQueue;
        const Clock &clock;
        DebugLog &debugLog;
        SyntheticKeyLedger &ledger;
        EmojiUsageRecording &usageRecorder;
        EmojiInsertion::AvailabilityFunction availability;
        std::function<SkinTonePreference()> skinTone;
        std::function<std::string()> triggerCharacter;
        EmojiInsertion::DidInsert didInsert;
        // The application hides its page from the accessibility bus (until asked, or entirely).
        std::function<bool(std::int32_t processIdentifier)> hidesPage{};
        // Where a trigger known from the keys alone was typed (none: its keys are limited to the
        // page's process alone).
        const KeysOnlyWindow *keysOnlyWindow = nullptr;
    };

    explicit SystemEmojiInsertion(Dependencies dependencies);
    ~SystemEmojiInsertion();
    SystemEmojiInsertion(const SystemEmojiInsertion &) = delete;
    SystemEmojiInsertion &operator=(const SystemEmojiInsertion &) = delete;

    [[nodiscard]] EmojiInserting &inserting();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace tavlo
