#pragma once

#include "accessibility/focused_element_identity.h"
#include "catalog/emoji.h"
#include "catalog/emoji_availability.h"
#include "foundation/clock.h"
#include "insertion/direct_replacement_result.h"
#include "personal/skin_tone_preference.h"
#include "ports/emoji_inserting.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tavlo {

class DebugLog;
class DirectTextReplacing;
class EmojiUsageRecording;
class Executor;
class MainQueue;
class UserDefaults;

// Turns a chosen emoji into text in another application: picks the text (the user's skin tone when
// the system draws it), builds the typed trigger text (trigger character and query), logs the
// request and queues one job. Jobs run strictly one after another in request order: a job starts
// only after the previous one has finished and its completion has run. The replacement itself runs
// on the insertion worker; results, usage, `didInsert` and completions come back on the main
// thread.
//
// "replace" (emoji and query), "remove" (query, no emoji) and "append" (emoji, no query). An
// "append" behind a job that did not insert is skipped. Cancelling ends every job that has not
// started; the running one finishes, and its result, usage and `didInsert` are its own. Main
// thread.
class EmojiInsertion final : public EmojiInserting {
public:
    using AvailabilityFunction = std::function<const EmojiAvailability &()>;
    using DidInsert = std::function<void(const Emoji &emoji, const std::optional<std::string> &application)>;

    struct Dependencies {
        DirectTextReplacing &directReplacer; // runs on `worker`
        Executor &worker;
        MainQueue &mainQueue;
        const Clock &clock;
        DebugLog &debugLog;
        EmojiUsageRecording &usageRecorder;
        AvailabilityFunction availability;
        std::function<SkinTonePreference()> skinTone;
        std::function<std::string()> triggerCharacter;
        DidInsert didInsert;
    };

    explicit EmojiInsertion(Dependencies dependencies);
    ~EmojiInsertion() override;
    EmojiInsertion(const EmojiInsertion &) = delete;
    EmojiInsertion &operator=(const EmojiInsertion &) = delete;

    void insert(const Emoji *emoji, std::optional<std::string> query, std::optional<std::string> application,
                const std::optional<FocusedElementIdentity> &target, TriggerTextEvidence evidence,
                Completion completion) override;
    void cancelQueuedInsertions() override;

    // The trigger character stored in the defaults, read at every call (":" unless it is one character
    // that is not white space, a letter or a number).
    [[nodiscard]] static std::string storedTriggerCharacter(const UserDefaults &defaults);

    [[nodiscard]] std::size_t queuedCount() const;

private:
    struct Job;
    struct State;

    void startNext();
    void finish(const std::shared_ptr<Job> &job, std::string_view result, bool value);
    void logResult(std::string_view result, MonotonicTime since);

    DirectTextReplacing &directReplacer_;
    Executor &worker_;
    MainQueue &mainQueue_;
    const Clock &clock_;
    DebugLog &debugLog_;
    EmojiUsageRecording &usageRecorder_;
    AvailabilityFunction availability_;
    std::function<SkinTonePreference()> skinTone_;
    std::function<std::string()> triggerCharacter_;
    DidInsert didInsert_;
    std::shared_ptr<State> state_; // alive flag for work coming back from the worker
};

} // namespace tavlo
