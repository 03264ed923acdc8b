/*
 * Checks the queue that puts chosen emoji into a field, one job at a time. An insert logs a
 * request and gives its job to the worker, which calls the replacer; the result comes back over
 * the main queue, where the completion runs and the next job is started. Worker, main queue and
 * clock are all stepped by hand, so a test must run the worker and then the queue once for each
 * job it wants finished. The fixture gathers replacer calls, log events, usage records and
 * completions as short strings to compare.
 */
#include "insertion/emoji_insertion.h"

#include "debug_log/debug_log.h"
#include "foundation/text.h"
#include "foundation/user_defaults.h"
#include "insertion/verified_text_replacer.h"
#include "personal/emoji_usage_memory.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

using Result = DirectReplacementResult;
using Strings = std::vector<std::string>;
using std::chrono::milliseconds;

// Answers each call with the next scripted result; the test decides when the worker runs.
class ScriptedReplacer final : public DirectTextReplacing {
public:
    Result replace(std::string_view trigger, std::string_view replacement,
                   const std::optional<FocusedElementIdentity> &, TriggerTextEvidence evidence,
                   const std::stop_token &stop) override {
        calls.push_back("replace " + std::string(trigger) + " -> " + std::string(replacement) +
                        (evidence == TriggerTextEvidence::accessibility ? " E1" : " E2"));
        // A stop token shares its state with its source, so a copy kept here still tells after the
        // call whether a stop was requested.
        stops.push_back(stop);
        return next();
    }
    Result insert(std::string_view text, const std::optional<FocusedElementIdentity> &,
                  const std::stop_token &stop) override {
        calls.push_back("insert " + std::string(text));
        stops.push_back(stop);
        return next();
    }
    Result next() {
        // An empty script answers with success, so a test lists results only where it needs
        // something else.
        if (results.empty()) {
            return Result::replaced;
        }
        // Copied before the erase, which would leave a reference to the front element dangling.
        const auto result = results.front();
        results.erase(results.begin());
        return result;
    }
    std::vector<Result> results;
    Strings calls;
    std::vector<std::stop_token> stops;
};

class RecordingUsage final : public EmojiUsageRecording {
public:
    void record(std::string_view emojiID, std::optional<std::string_view> query) override {
        records.push_back(std::string(emojiID) + (query ? " " + std::string(*query) : " -"));
    }
    Strings records;
};

Emoji wavingHand() {
    Emoji emoji("1F44B", "👋", "waving hand");
    EmojiSkin medium;
    medium.emoji = "👋🏽";
    // Tone 3 is the one that SkinTonePreference::medium picks in the test of toned text.
    medium.tones = {3};
    emoji.skins = std::vector<EmojiSkin>{medium};
    return emoji;
}

// Tone, trigger and availability are handed over as lambdas that read the fixture's members, so a
// test can change them after the insertion object is built and the next insert sees the new value.
struct InsertionFixture {
    EmojiInsertion::Dependencies dependencies() {
        return {replacer,
                worker,
                queue,
                clock,
                log,
                usage,
                [this]() -> const EmojiAvailability & { return availability; },
                [this] { return tone; },
                [this] { return trigger; },
                [this](const Emoji &emoji, const std::optional<std::string> &application) {
                    inserted.push_back(emoji.unicode + " " + application.value_or("-"));
                }};
    }
    EmojiInserting::Completion completion(std::string name) {
        return [this, name](bool ok) { completions.push_back(name + (ok ? " true" : " false")); };
    }
    // "request replace E1 4", "result replaced 0": the insertion events with their fields.
    [[nodiscard]] Strings trail() const {
        Strings out;
        for (const auto &event : log.snapshot()) {
            // Drops the first seven characters of the event name, which leaves "request" or
            // "result".
            std::string line = event.name.substr(7);
            for (const auto &field : event.fields) {
                // A sensitive value is shown by its length in UTF-16 units: 2 for "😄", 0 for the
                // empty text of a removal.
                line += " " + (field.isSensitive ? std::to_string(utf16Length(field.value)) : field.value);
            }
            out.push_back(line);
        }
        return out;
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    ScriptedReplacer replacer;
    SteppedExecutor worker;
    RecordingUsage usage;
    EmojiAvailability availability;
    SkinTonePreference tone = SkinTonePreference::none;
    std::string trigger = ":";
    Strings inserted;
    Strings completions;
    // Must stay below the members that dependencies() refers to. Members are built in order of
    // declaration and destroyed in reverse, so the insertion starts after them and ends before
    // them.
    EmojiInsertion insertion{dependencies()};
    const Emoji smile{"1F604", "😄", "grinning face with smiling eyes"};
    const std::optional<FocusedElementIdentity> field = FocusedElementIdentity{42, 7, nullptr};
};

TEST(EmojiInsertion, RunsJobsOneAfterAnotherAndTimesEachFromItsOwnRequest) {
    InsertionFixture f;
    f.insertion.insert(&f.smile, "smi", "org.example.App", f.field, TriggerTextEvidence::accessibility, f.completion("first"));
    f.clock.advance(milliseconds{5});
    f.insertion.insert(&f.smile, std::nullopt, "org.example.App", f.field, TriggerTextEvidence::accessibility,
                       f.completion("second"));
    EXPECT_EQ(f.worker.pendingCount(), 1U); // the second waits for the first
    f.clock.advance(milliseconds{10});
    f.worker.runAll();
    f.queue.runUntilIdle();
    EXPECT_EQ(f.completions, (Strings{"first true"}));
    f.clock.advance(milliseconds{3});
    f.worker.runAll();
    f.queue.runUntilIdle();
    // A query makes the job replace the trigger character plus the query, here ":" and "smi".
    // Without a query the emoji is appended and nothing is looked for.
    EXPECT_EQ(f.replacer.calls, (Strings{"replace :smi -> 😄 E1", "insert 😄"}));
    EXPECT_EQ(f.completions, (Strings{"first true", "second true"}));
    // The first job runs from 0 to 15 ms. The second is requested at 5 and ends at 18, which gives
    // 13: its time in the queue counts.
    EXPECT_EQ(f.trail(), (Strings{"request replace E1 2", "request append E1 2", "result replaced 15",
                                  "result replaced 13"}));
    EXPECT_EQ(f.usage.records, (Strings{"emoji_1f604 smi", "emoji_1f604 -"}));
    EXPECT_EQ(f.inserted, (Strings{"😄 org.example.App", "😄 org.example.App"}));
    EXPECT_EQ(f.insertion.queuedCount(), 0U);
}

TEST(EmojiInsertion, AfterAFailedJobAReplaceStillRunsButAnAppendIsSkipped) {
    InsertionFixture f;
    // Two results are enough for three jobs, because the append never reaches the replacer.
    f.replacer.results = {Result::aborted, Result::aborted};
    f.insertion.insert(&f.smile, "smi", std::nullopt, f.field, TriggerTextEvidence::accessibility, f.completion("a"));
    f.insertion.insert(&f.smile, "smi", std::nullopt, f.field, TriggerTextEvidence::capturedKeystrokes, f.completion("b"));
    f.insertion.insert(&f.smile, std::nullopt, std::nullopt, f.field, TriggerTextEvidence::accessibility, f.completion("c"));
    // The queue runs only in a round where the worker had nothing to do. Finishing one job lets
    // the next reach the worker, so the loop goes on until both are idle.
    while (f.worker.runAll() > 0 || f.queue.runUntilIdle() > 0) {
    }
    EXPECT_EQ(f.replacer.calls, (Strings{"replace :smi -> 😄 E1", "replace :smi -> 😄 E2"}));
    EXPECT_EQ(f.completions, (Strings{"a false", "b false", "c false"}));
    EXPECT_EQ(f.trail(), (Strings{"request replace E1 2", "request replace E2 2", "request append E1 2",
                                  "result aborted 0", "result aborted 0", "result skipped 0"}));
    EXPECT_TRUE(f.usage.records.empty());
    EXPECT_TRUE(f.inserted.empty());
}

TEST(EmojiInsertion, CancellingEndsTheWaitingJobsAndLetsTheRunningOneFinish) {
    InsertionFixture f;
    f.insertion.insert(&f.smile, "smi", std::nullopt, f.field, TriggerTextEvidence::accessibility,
                       f.completion("a"));
    f.insertion.insert(&f.smile, std::nullopt, std::nullopt, f.field,
                       TriggerTextEvidence::accessibility, f.completion("b"));
    f.insertion.insert(&f.smile, std::nullopt, std::nullopt, f.field,
                       TriggerTextEvidence::accessibility, f.completion("c"));
    // A dispatched result counts as success: the completion gets true and the use is recorded.
    f.replacer.results = {Result::dispatched};
    // Job "a" is already with the worker, while "b" and "c" still wait behind it.
    f.insertion.cancelQueuedInsertions();
    f.worker.runAll();
    ASSERT_EQ(f.replacer.stops.size(), 1U);
    EXPECT_FALSE(f.replacer.stops.front().stop_requested());
    f.queue.runUntilIdle();
    EXPECT_EQ(f.completions, (Strings{"a true", "b false", "c false"}));
    // The cancelled jobs are reported in their turn, after the result of the running one, so
    // completions keep the order of the requests.
    EXPECT_EQ(f.trail(),
              (Strings{"request replace E1 2", "request append E1 2", "request append E1 2",
                       "result dispatched 0", "result cancelled 0", "result cancelled 0"}));
    EXPECT_EQ(f.usage.records, (Strings{"emoji_1f604 smi"}));
    EXPECT_EQ(f.insertion.queuedCount(), 0U);

    // A later append waits for the cancelled job, and so is skipped.
    f.insertion.insert(&f.smile, std::nullopt, std::nullopt, f.field, TriggerTextEvidence::accessibility, f.completion("d"));
    // Neither worker nor queue has been run since the insert, so the skip is reported before
    // insert returns.
    EXPECT_EQ(f.completions.back(), "d false");
    EXPECT_EQ(f.trail().back(), "result skipped 0");
}

TEST(EmojiInsertion, RemovalReplacesWithNothingAndRecordsNoUse) {
    InsertionFixture f;
    // A null emoji asks for removal: the typed ":smi" is replaced with empty text. It succeeds
    // like any other job, yet neither the usage memory nor the inserted callback hears of it.
    f.insertion.insert(nullptr, "smi", "org.example.App", f.field, TriggerTextEvidence::accessibility, f.completion("r"));
    f.worker.runAll();
    f.queue.runUntilIdle();
    EXPECT_EQ(f.replacer.calls, (Strings{"replace :smi ->  E1"}));
    EXPECT_EQ(f.trail(), (Strings{"request remove E1 0", "result replaced 0"}));
    EXPECT_EQ(f.completions, (Strings{"r true"}));
    EXPECT_TRUE(f.usage.records.empty());
    EXPECT_TRUE(f.inserted.empty());
}

TEST(EmojiInsertion, ChoosesTheTonedTextOnlyWhenItCanBeDrawn) {
    const auto hand = wavingHand();
    InsertionFixture f;
    f.tone = SkinTonePreference::medium;
    f.insertion.insert(&hand, "wav", std::nullopt, f.field, TriggerTextEvidence::accessibility, {}); // nothing known yet
    // The worker has not run yet, so the three different texts expected below show that each is
    // chosen at its request and not when its job starts. This set lacks the toned hand, so the
    // second request falls back to the plain one; the third finds it listed.
    f.availability.supportedStrings = std::unordered_set<std::string>{"👋", "😄"};
    f.insertion.insert(&hand, "wav", std::nullopt, f.field, TriggerTextEvidence::accessibility, {});
    f.availability.supportedStrings = std::unordered_set<std::string>{"👋", "👋🏽"};
    f.insertion.insert(&hand, "wav", std::nullopt, f.field, TriggerTextEvidence::accessibility, {});
    // The set now holds only the two hands, so "😄" has no form that can be drawn and the job is
    // refused.
    f.insertion.insert(&f.smile, "smi", std::nullopt, f.field, TriggerTextEvidence::accessibility, f.completion("refused"));
    while (f.worker.runAll() > 0 || f.queue.runUntilIdle() > 0) {
    }
    EXPECT_EQ(f.replacer.calls, (Strings{"replace :wav -> 👋🏽 E1", "replace :wav -> 👋 E1", "replace :wav -> 👋🏽 E1"}));
    EXPECT_EQ(f.completions, (Strings{"refused false"}));
    // Index 3 comes straight after the three requests: the refusal is logged at once, with no
    // request event of its own and before the worker has run.
    EXPECT_EQ(f.trail()[3], "result refused 0");
}

TEST(EmojiInsertion, UsesTheStoredTriggerCharacterOnlyWhenItIsOneSymbol) {
    struct Row {
        std::string stored;
        std::string expected;
    };
    // Only ";" is kept. A letter, a digit, a space and a pair of characters each fall back to ":".
    for (const auto &row : {Row{";", ";"}, Row{"a", ":"}, Row{"1", ":"}, Row{" ", ":"}, Row{"::", ":"}}) {
        InMemoryUserDefaults defaults;
        defaults.set("triggerCharacter", row.stored);
        EXPECT_EQ(EmojiInsertion::storedTriggerCharacter(defaults), row.expected) << row.stored;
    }
    InsertionFixture f;
    f.trigger = ";";
    f.insertion.insert(&f.smile, "smi", std::nullopt, f.field, TriggerTextEvidence::accessibility, {});
    f.worker.runAll();
    EXPECT_EQ(f.replacer.calls, (Strings{"replace ;smi -> 😄 E1"}));
}

TEST(EmojiInsertion, AResultArrivingAfterTheQueueIsGoneIsDropped) {
    InsertionFixture f;
    Strings completions;
    // A second insertion on the same dependencies, held by pointer so that it can be destroyed
    // while its job is still with the worker.
    auto insertion = std::make_unique<EmojiInsertion>(f.dependencies());
    insertion->insert(&f.smile, "smi", std::nullopt, f.field, TriggerTextEvidence::accessibility,
                      [&](bool ok) { completions.push_back(ok ? "true" : "false"); });
    insertion.reset();
    // The job outlives its queue and still calls the replacer, but with a token that already asks
    // it to stop.
    f.worker.runAll();
    ASSERT_EQ(f.replacer.stops.size(), 1U);
    EXPECT_TRUE(f.replacer.stops.front().stop_requested());
    // The late result is delivered here, when the insertion no longer exists, so it must be
    // dropped without calling the completion.
    f.queue.runUntilIdle();
    EXPECT_TRUE(completions.empty());
}

} // namespace
} // namespace tavlo
