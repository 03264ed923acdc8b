#include "insertion/emoji_insertion.h"

#include "debug_log/debug_log.h"
#include "debug_log/diagnostic_field_code.h"
#include "foundation/executor.h"
#include "foundation/main_queue.h"
#include "foundation/uuid.h"
#include "insertion/verified_text_replacer.h"
#include "personal/emoji_usage_memory.h"
#include "personal/trigger_character_option.h"

#include <cmath>

namespace tavlo {

// Everything a job needs, copied at the request: nothing is read again from the queue when it runs.
struct EmojiInsertion::Job {
    std::string identifier;
    std::optional<std::string> triggerText; // absent for "append"
    MonotonicTime start;
    Completion completion;
    std::optional<Emoji> emoji;
    std::optional<std::string> application;
    std::string text;
    std::optional<FocusedElementIdentity> target;
    TriggerTextEvidence evidence = TriggerTextEvidence::accessibility;
    std::optional<std::string> query;
    std::stop_source stop;
    bool cancelled = false;
};

struct EmojiInsertion::State {
    std::deque<std::shared_ptr<Job>> queued; // every job that has not finished, in request order
    bool running = false;                    // the front job has started
    std::optional<bool> lastValue;           // the value of the last finished job
};

EmojiInsertion::EmojiInsertion(Dependencies dependencies)
    : directReplacer_(dependencies.directReplacer), worker_(dependencies.worker), mainQueue_(dependencies.mainQueue),
      clock_(dependencies.clock), debugLog_(dependencies.debugLog), usageRecorder_(dependencies.usageRecorder),
      availability_(std::move(dependencies.availability)), skinTone_(std::move(dependencies.skinTone)),
      triggerCharacter_(std::move(dependencies.triggerCharacter)), didInsert_(std::move(dependencies.didInsert)),
      state_(std::make_shared<State>()) {}

EmojiInsertion::~EmojiInsertion() {
    // Work still on the worker sees the stop at its next check; its result finds no queue to return to.
    for (const auto &job : state_->queued) {
        job->stop.request_stop();
    }
}

std::string EmojiInsertion::storedTriggerCharacter(const UserDefaults &defaults) { return triggerCharacter(defaults); }

std::size_t EmojiInsertion::queuedCount() const { return state_->queued.size(); }

void EmojiInsertion::insert(const Emoji *emoji, std::optional<std::string> query,
                            std::optional<std::string> application, const std::optional<FocusedElementIdentity> &target,
                            TriggerTextEvidence evidence, Completion completion) {
    const auto start = clock_.uptime();
    std::string text;
    if (emoji) {
        const auto tone = skinTone_ ? skinTone_() : SkinTonePreference::none;
        const auto *availability = availability_ ? &availability_() : nullptr;
        if (!availability || !availability->supportedStrings) {
            text = emoji->unicodeFor(tone);
        } else if (!availability->supportedStrings->contains(emoji->unicode)) {
            // Refused before anything else; logged so a report shows why nothing happened.
            debugLog_.record("insert.result", DebugEvent::Level::warning, {{"result", "refused"}, {"ms", "0"}});
            if (completion) {
                completion(false);
            }
            return;
        } else {
            const auto toned = emoji->unicodeFor(tone);
            text = availability->supportedStrings->contains(toned) ? toned : emoji->unicode;
        }
    }
    std::optional<std::string> triggerText;
    if (query) {
        triggerText = (triggerCharacter_ ? triggerCharacter_() : std::string(kDefaultTriggerCharacter)) + *query;
    }
    const std::string_view kind = !emoji ? "remove" : query ? "replace" : "append";
    const auto evidenceCode =
        diagnosticCodeForTriggerTextEvidence(rawValue(query ? evidence : TriggerTextEvidence::accessibility));
    debugLog_.record("insert.request", DebugEvent::Level::info,
                     {{"kind", std::string(kind)},
                      {"evidence", evidenceCode ? std::string(rawValue(*evidenceCode)) : std::string()}},
                     {{"emoji", text}});

    auto job = std::make_shared<Job>();
    job->identifier = makeUuidV4();
    job->triggerText = std::move(triggerText);
    job->start = start;
    job->completion = std::move(completion);
    if (emoji) {
        job->emoji = *emoji;
    }
    job->application = std::move(application);
    job->text = std::move(text);
    job->target = target;
    job->evidence = query ? evidence : TriggerTextEvidence::accessibility;
    job->query = std::move(query);
    state_->queued.push_back(std::move(job));
    startNext();
}

void EmojiInsertion::cancelQueuedInsertions() {
    // The running job is left to finish: stopping it halfway could leave the trigger selected or
    // half deleted, or lose the record of an emoji already typed. Its own checks stop it where the
    // field changed.
    for (const auto &job : state_->queued) {
        if (state_->running && job == state_->queued.front()) {
            continue;
        }
        job->cancelled = true;
        job->stop.request_stop();
    }
}

void EmojiInsertion::startNext() {
    while (!state_->running && !state_->queued.empty()) {
        const auto job = state_->queued.front();
        if (job->cancelled) {
            finish(job, "cancelled", false);
            continue;
        }
        if (state_->lastValue == false && !job->triggerText) {
            finish(job, "skipped", false);
            continue;
        }
        state_->running = true;
        const std::weak_ptr<State> alive = state_;
        // The worker touches only the replacer and the main queue, which outlive this queue; the rest
        // waits for the main thread and checks that the queue is still there.
        worker_.execute([this, alive, job, replacer = &directReplacer_, mainQueue = &mainQueue_]() mutable {
            const auto stop = job->stop.get_token();
            const auto result = job->triggerText
                                    ? replacer->replace(*job->triggerText, job->text, job->target, job->evidence, stop)
                                    : replacer->insert(job->text, job->target, stop);
            // The job (and the field it holds) goes back whole: it is released on the main thread.
            mainQueue->post([this, alive, job = std::move(job), result] {
                if (!alive.lock()) {
                    return;
                }
                state_->running = false;
                if (job->cancelled) {
                    finish(job, "cancelled", false);
                } else if (result == DirectReplacementResult::aborted) {
                    finish(job, "aborted", false);
                } else {
                    if (job->emoji) {
                        usageRecorder_.record(job->emoji->id, job->query);
                        if (didInsert_) {
                            didInsert_(*job->emoji, job->application);
                        }
                    }
                    finish(job, rawValue(result), true);
                }
                startNext();
            });
        });
        return;
    }
}

void EmojiInsertion::finish(const std::shared_ptr<Job> &job, std::string_view result, bool value) {
    logResult(result, job->start);
    std::erase(state_->queued, job);
    state_->lastValue = value;
    if (job->completion) {
        auto completion = std::move(job->completion);
        completion(value);
    }
}

void EmojiInsertion::logResult(std::string_view result, MonotonicTime since) {
    const std::chrono::duration<double, std::milli> elapsed = clock_.uptime() - since;
    const bool success = result == "replaced" || result == "dispatched";
    debugLog_.record("insert.result", success ? DebugEvent::Level::info : DebugEvent::Level::warning,
                     {{"result", std::string(result)}, {"ms", std::to_string(std::llround(elapsed.count()))}});
}

} // namespace tavlo
