#include "insertion/verified_text_replacer.h"

#include <cmath>

#include "debug_log/debug_log.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "insertion/insertion_pacing.h"
#include "insertion/insertion_schedules.h"
#include "insertion/keystroke_simulating.h"
#include "ports/keys_only_window.h"

namespace tavlo {

using Code = DiagnosticFieldCode;
using Kind = AccessibilityTextSelection::Kind;

bool sameText(std::string_view a, std::string_view b) { return a == b || toNfc(a) == toNfc(b); }

std::string rangeText(TextRange range) {
    return std::to_string(range.location) + "," + std::to_string(range.length);
}

bool hasOnlySingleUnitCharacters(std::string_view text) {
    for (const auto &character : graphemeClusters(text)) {
        if (utf16Length(character) != 1) {
            return false;
        }
    }
    return true;
}

VerifiedTextReplacer::VerifiedTextReplacer(Dependencies dependencies)
    : targetProvider_(dependencies.targetProvider), simulator_(dependencies.simulator),
      selectedTextFallbackTyper_(dependencies.selectedTextFallbackTyper),
      debugLog_(dependencies.debugLog), pacing_(dependencies.pacing), clock_(dependencies.clock),
      keysOnlyWindow_(dependencies.keysOnlyWindow) {}

bool VerifiedTextReplacer::withTarget(
    const std::function<void(AccessibilityTextEditingTarget *)> &work,
    const std::stop_token &stop) {
    return pacing_.onMain(
        [&] {
            // Created and dropped here: targets hold the bus's objects, which live on the main
            // thread.
            const auto target = targetProvider_.focusedTarget();
            if (target) {
                target->beginTrip();
            }
            work(target.get());
            if (target) {
                target->endTrip();
            }
        },
        stop);
}

bool VerifiedTextReplacer::sleep(std::chrono::milliseconds delay, const std::stop_token &stop) {
    return pacing_.sleep(delay, stop);
}

bool VerifiedTextReplacer::postText(std::string_view text, const std::stop_token &stop) {
    return !stop.stop_requested() && simulator_.postText(text);
}

std::int64_t
VerifiedTextReplacer::millisecondsSince(std::chrono::steady_clock::time_point start) const {
    const std::chrono::duration<double, std::milli> elapsed = clock_.uptime() - start;
    return static_cast<std::int64_t>(std::llround(elapsed.count()));
}

std::optional<TriggerContext>
VerifiedTextReplacer::triggerContext(const AccessibilityTextEditingTarget &target,
                                     std::string_view trigger,
                                     const FocusedElementIdentity &identity) {
    if (!(target.identity() == identity)) {
        return std::nullopt;
    }
    const auto caret = target.selection();
    if (!caret || !caret->isEmpty()) {
        return std::nullopt;
    }
    const auto c = caret->range.location;
    const auto n = static_cast<std::int64_t>(utf16Length(trigger));
    if (c < n) {
        return std::nullopt;
    }
    const TextRange triggerRange{c - n, n};
    const auto typed = target.text({caret->kind, triggerRange});
    if (!typed || !sameText(*typed, trigger)) {
        return std::nullopt;
    }
    return TriggerContext{*caret, triggerRange, *typed};
}

std::optional<TriggerContext> VerifiedTextReplacer::lookUpTriggerContext(
    std::string_view trigger, const FocusedElementIdentity &identity, const std::stop_token &stop) {
    std::optional<TriggerContext> context;
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (target) {
                context = triggerContext(*target, trigger, identity);
            }
        },
        stop);
    return context;
}

void VerifiedTextReplacer::deselectTrigger(std::string_view trigger, TextRange triggerRange,
                                           const FocusedElementIdentity &identity,
                                           const std::stop_token &) {
    // Runs even after a stop: a trigger left selected would be overwritten by the user's next key.
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto selection = target->selection();
            if (!selection || selection->kind == Kind::marker || selection->isEmpty()) {
                return;
            }
            const auto [s, n] = triggerRange;
            const auto [l, m] = selection->range;
            // One that cannot be placed is known by its caret: ours when it stands in the trigger.
            const bool overlaps =
                selection->kind == Kind::unplaced ? l >= s && l <= s + n : l < s + n && s < l + m;
            const auto typed = target->text({Kind::ordinary, triggerRange});
            if (overlaps && typed && sameText(*typed, trigger)) {
                (void)target->select(TextRange{s + n, 0});
            }
        },
        std::stop_token{});
}

void VerifiedTextReplacer::logAttempt(Code method, Code outcome,
                                      const InsertionAttemptRecord &record) {
    debugLog_.record("insert.attempt", DebugEvent::Level::info,
                     {{"method", std::string(rawValue(method))},
                      {"outcome", std::string(rawValue(outcome))},
                      {"step", record.step ? std::string(rawValue(*record.step)) : "-"},
                      {"trigger", record.trigger.value_or("-")},
                      {"seen", record.seen.value_or("-")},
                      {"ms", record.ms ? std::to_string(*record.ms) : "-"}});
}

void VerifiedTextReplacer::logAttempt(Code method, Code outcome) {
    debugLog_.record(
        "insert.attempt", DebugEvent::Level::info,
        {{"method", std::string(rawValue(method))}, {"outcome", std::string(rawValue(outcome))}});
}

void VerifiedTextReplacer::logStop(Code reason) {
    debugLog_.record("insert.stop", DebugEvent::Level::warning,
                     {{"reason", std::string(rawValue(reason))}});
}

void VerifiedTextReplacer::logDeletionStop(int posted, std::string_view trigger,
                                           TextRange triggerRange,
                                           const FocusedElementIdentity &identity) {
    std::optional<std::string> seen;
    bool intact = false;
    // Read even after a stop: the event says how far the deletion got.
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto selection = target->selection();
            if (!selection) {
                return;
            }
            seen = rangeText(selection->range);
            const auto typed = target->text({selection->kind, triggerRange});
            intact = typed && sameText(*typed, trigger);
        },
        std::stop_token{});
    debugLog_.record("insert.deletionStop", DebugEvent::Level::info,
                     {{"posted", std::to_string(posted)},
                      {"trigger", rangeText(triggerRange)},
                      {"seen", seen.value_or("-")},
                      {"triggerText", intact ? "intact" : "changed"}});
}

DirectReplacementResult
VerifiedTextReplacer::withKeysForField(const std::optional<FocusedElementIdentity> &identity,
                                       const std::function<DirectReplacementResult()> &work) {
    return withKeysForProcess(identity ? identity->processIdentifier : 0, 0, work);
}

DirectReplacementResult
VerifiedTextReplacer::withKeysForProcess(std::int32_t processIdentifier, std::uint64_t window,
                                         const std::function<DirectReplacementResult()> &work) {
    const auto refusalsBefore = simulator_.focusRefusals();
    simulator_.expectFocusedProcess(processIdentifier);
    simulator_.expectFocusedWindow(window);
    const auto result = work();
    simulator_.expectFocusedWindow(0);
    simulator_.expectFocusedProcess(0);
    if (simulator_.focusRefusals() != refusalsBefore) {
        // Another window took the keyboard focus between the field's check and a key.
        logStop(Code::X4);
    }
    // No key the run pressed stays down.
    if (const auto released = simulator_.releaseKeysLeftDown(); released > 0) {
        debugLog_.record("insert.keysReleased", DebugEvent::Level::warning,
                         {{"keys", std::to_string(released)}});
    }
    return result;
}

DirectReplacementResult
VerifiedTextReplacer::replace(std::string_view trigger, std::string_view replacement,
                              const std::optional<FocusedElementIdentity> &identity,
                              TriggerTextEvidence evidence, const std::stop_token &stop) {
    if (!identity && evidence == TriggerTextEvidence::capturedKeystrokes && !trigger.empty() &&
        !stop.stop_requested()) {
        if (const auto process = hiddenPageProcess(stop)) {
            // Other windows of the same process (a popup, a second browser window) must not get
            // the keys either: they go only to the window the trigger was typed in.
            std::optional<std::uint64_t> window = 0;
            if (keysOnlyWindow_ != nullptr &&
                !pacing_.onMain([&] { window = keysOnlyWindow_->window(); }, stop)) {
                window.reset();
            }
            if (!window) {
                logAttempt(Code::I5, Code::O2);
                logStop(stop.stop_requested() ? Code::X1 : Code::X4);
                return DirectReplacementResult::aborted;
            }
            return withKeysForProcess(*process, *window, [&] {
                return replaceInHiddenPage(trigger, replacement, *process, stop);
            });
        }
    }
    return withKeysForField(
        identity, [&] { return replaceInField(trigger, replacement, identity, evidence, stop); });
}

std::optional<std::int32_t> VerifiedTextReplacer::hiddenPageProcess(const std::stop_token &stop) {
    std::optional<std::int32_t> process;
    if (!pacing_.onMain([&] { process = targetProvider_.hiddenPageProcess(); }, stop)) {
        return std::nullopt;
    }
    return process;
}

// A page its application hides from the accessibility bus has no field to prove anything in: the
// trigger is known from the keys alone. The presses go only while the same application is in front
// with its page still hidden, and nowhere else (the keys are limited to the window the trigger was
// typed in); the user's keys wait meanwhile. A run stopped part-way (another window taking the
// keyboard between two presses) would leave the trigger cut, and no key of ours could mend it:
// the caret there cannot be read, so it is not known where the user left it when the window has
// the keyboard again. So the BackSpaces and the emoji go in one step that nothing splits: all of
// them to that window, or none.
DirectReplacementResult VerifiedTextReplacer::replaceInHiddenPage(std::string_view trigger,
                                                                  std::string_view replacement,
                                                                  std::int32_t processIdentifier,
                                                                  const std::stop_token &stop) {
    // The user's keys follow the run.
    const UserKeyHold hold(simulator_);
    const auto checkedAt = clock_.uptime();
    const bool posted = hasOnlySingleUnitCharacters(trigger) && !stop.stop_requested() &&
                        hiddenPageProcess(stop) == processIdentifier && !stop.stop_requested() &&
                        simulator_.postDeletionsAndText(static_cast<int>(graphemeCount(trigger)),
                                                        replacement, checkedAt);
    logAttempt(Code::I5, posted ? Code::O1 : Code::O2);
    return posted ? DirectReplacementResult::dispatched : DirectReplacementResult::aborted;
}

DirectReplacementResult
VerifiedTextReplacer::insert(std::string_view text,
                             const std::optional<FocusedElementIdentity> &identity,
                             const std::stop_token &stop) {
    return withKeysForField(identity, [&] { return insertAtCaret(text, identity, stop); });
}

DirectReplacementResult
VerifiedTextReplacer::replaceInField(std::string_view trigger, std::string_view replacement,
                                     const std::optional<FocusedElementIdentity> &identity,
                                     TriggerTextEvidence evidence, const std::stop_token &stop) {
    if (stop.stop_requested() || trigger.empty()) {
        logStop(Code::X1);
        return DirectReplacementResult::aborted;
    }
    if (!identity) {
        logStop(Code::X2);
        return DirectReplacementResult::aborted;
    }
    const auto &field = *identity;

    // The user's keys wait from the first reading of the field until the write and its read-back
    // are done, or until the keystroke method that follows has typed: a quick typist's letters
    // right after Return would otherwise reach the field between the proof and the write, and the
    // trigger would no longer stand before the caret. They follow the emoji in the order typed.
    const UserKeyHold hold(simulator_);

    // The lookup and what the field allows, in one trip.
    std::optional<TriggerContext> context;
    std::optional<FollowingText> following; // what followed the trigger then
    bool rangeSettable = false;
    bool canWrite = false;
    bool inWebArea = false;
    // Unverified BackSpaces run only in web content: elsewhere a trigger known from the keys alone
    // is replaced once the field shows it, so its late text is waited for too. A field not read yet
    // (a busy application's answer came too late) may be either: it is waited for.
    std::optional<bool> outsideWebContent;
    const auto lookUp = [&] {
        return withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (!target) {
                    return;
                }
                context = triggerContext(*target, trigger, field);
                if (!context) {
                    if (!outsideWebContent && target->identity() == field) {
                        outsideWebContent = !target->isInWebArea();
                    }
                    return;
                }
                if (context->caret.kind == Kind::ordinary) {
                    following = followingText(*target, context->caret.range.location);
                }
                rangeSettable = target->isSelectedRangeSettable() == true;
                canWrite = target->canWriteSelectedText();
                if (rangeSettable && context->caret.kind != Kind::marker) {
                    inWebArea = target->isInWebArea();
                }
            },
            stop);
    };
    bool looked = lookUp();
    // The field may show the typed keys late: the trigger is looked for again for a short while.
    // Each lookup proves it afresh; a key of the user's meanwhile stops the wait.
    for (std::size_t entry = 1;
         looked && !context &&
         (evidence == TriggerTextEvidence::accessibility || outsideWebContent != false) &&
         entry < kLateTextSchedule.size();
         ++entry) {
        if (!sleep(kLateTextSchedule[entry], stop)) {
            looked = false;
            break;
        }
        looked = lookUp();
    }
    if (!looked) {
        logStop(Code::X1);
        return DirectReplacementResult::aborted;
    }
    if (!context) {
        if (evidence == TriggerTextEvidence::capturedKeystrokes) {
            const UserKeyHold hold(simulator_);
            const auto result = replaceByUnverifiedBackspaces(trigger, replacement, field, stop);
            logAttempt(Code::I5, result == DirectReplacementResult::aborted ? Code::O2 : Code::O1);
            return result;
        }
        logStop(Code::X3);
        return DirectReplacementResult::aborted;
    }

    // A keystroke route that fails after it took part of the trigger puts that part back.
    const auto mended = [&](DirectReplacementResult result) {
        if (result == DirectReplacementResult::aborted) {
            (void)putTriggerBack(trigger, field, context->triggerRange, context->caret.kind,
                                 following);
        }
        return result;
    };
    const auto byBackspaces = [&] {
        const UserKeyHold hold(simulator_); // a key between two BackSpaces would take one
        const auto result = replaceByBackspaces(trigger, replacement, field, stop);
        logAttempt(Code::I4, result == DirectReplacementResult::aborted ? Code::O2 : Code::O1);
        return mended(result);
    };
    if (context->caret.kind == Kind::marker) {
        return byBackspaces();
    }
    if (rangeSettable && (inWebArea || !canWrite)) {
        return mended(replaceByKeystrokes(trigger, replacement, field, context->triggerRange,
                                          inWebArea, stop));
    }
    if (!canWrite) {
        return byBackspaces();
    }
    if (const auto written =
            writeDirectly(trigger, replacement, field, context->triggerRange, stop)) {
        return *written;
    }
    // The field took the write and shows nothing of it: only keys change its text.
    return mended(
        replaceByKeystrokes(trigger, replacement, field, context->triggerRange, false, stop));
}

std::optional<DirectReplacementResult>
VerifiedTextReplacer::writeDirectly(std::string_view trigger, std::string_view replacement,
                                    const FocusedElementIdentity &identity, TextRange triggerRange,
                                    const std::stop_token &stop) {
    const auto s = triggerRange.location;
    // Lookup, check and write run in one trip: nothing the main thread handles can come between
    // the proof that the trigger stands before the caret and the write after it.
    enum class Check { otherField, moved, refused, stopped, written };
    auto check = Check::otherField;
    auto write = SelectedTextWrite::refused;
    std::optional<FollowingText> following;
    std::optional<SelectedTextProof> proof;
    withTarget(
        [&](AccessibilityTextEditingTarget *target) {
            if (!target || !(target->identity() == identity)) {
                return;
            }
            const auto context = triggerContext(*target, trigger, identity);
            if (!context || context->triggerRange != triggerRange) {
                check = Check::moved;
                return;
            }
            // The application handles the user's keys between our calls, even within one trip.
            // Nothing is selected: a trigger shown selected would be replaced by their next key.
            // The caret is read again after the text that follows it, so that text is the user's
            // own from before the write and the caret is never set back over a key of theirs.
            const TextRange caret{s + triggerRange.length, 0};
            following = followingText(*target, caret.location);
            if (!following) {
                check = Check::refused;
                return;
            }
            // A fresh reading, not the one shared with the reads above.
            target->endTrip();
            target->beginTrip();
            const auto selection = target->selection();
            if (!selection || selection->kind != Kind::ordinary || selection->range != caret) {
                check = Check::moved;
            } else if (stop.stop_requested()) {
                check = Check::stopped;
            } else {
                check = Check::written;
                proof = SelectedTextProof{triggerRange, context->typed, *following};
                write = target->replaceSelectedText(*proof, replacement);
            }
        },
        stop);
    switch (check) {
    case Check::otherField:
        logStop(stop.stop_requested() ? Code::X1 : Code::X4);
        return DirectReplacementResult::aborted;
    case Check::moved:
        logStop(Code::X3);
        return DirectReplacementResult::aborted;
    case Check::stopped:
        deselectTrigger(trigger, triggerRange, identity, stop);
        logStop(Code::X1);
        return DirectReplacementResult::aborted;
    case Check::refused:
    case Check::written:
        break;
    }

    // Some applications accept the write and apply it on a later turn: the trigger goes only once
    // the new text shows after it, each check right before the delete.
    for (std::size_t entry = 0; write == SelectedTextWrite::pending && entry < kStepSchedule.size();
         ++entry) {
        if (!sleep(kStepSchedule[entry], stop)) {
            break;
        }
        write = SelectedTextWrite::changed;
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (target && target->identity() == identity) {
                    write = target->finishReplacing(*proof, replacement);
                }
            },
            stop);
    }
    if (write == SelectedTextWrite::deleteRefused || write == SelectedTextWrite::changed ||
        (write == SelectedTextWrite::pending && stop.stop_requested())) {
        // The new text may stand after the trigger, which stays: never both.
        if (const auto mended =
                mendWriteBesideTrigger(trigger, replacement, identity, triggerRange, *following)) {
            if (stop.stop_requested() && *mended == DirectReplacementResult::aborted) {
                logStop(Code::X1);
            }
            return mended;
        }
    }
    switch (write) {
    case SelectedTextWrite::refused:
    case SelectedTextWrite::deleteRefused:
        deselectTrigger(trigger, triggerRange, identity, stop);
        logAttempt(Code::I1, Code::O2);
        return DirectReplacementResult::aborted;
    case SelectedTextWrite::pending:
        // Accepted, and still nothing of it shows after the whole wait, with the field otherwise as
        // it was: some applications answer every write with success and apply none.
        if (!stop.stop_requested()) {
            logAttempt(Code::I1, Code::O4);
            return std::nullopt;
        }
        [[fallthrough]];
    case SelectedTextWrite::changed:
        // Nothing of the new text stands after the trigger: nothing else is tried, as a write the
        // application applies late would put the text in a second time.
        deselectTrigger(trigger, triggerRange, identity, stop);
        if (stop.stop_requested()) {
            logStop(Code::X1);
        }
        logAttempt(Code::I1, Code::O4);
        return DirectReplacementResult::aborted;
    case SelectedTextWrite::written:
        break;
    }

    // Read back over the settle schedule before settling for "dispatched". "replaced" needs the new
    // text in place, the caret after it and what followed the trigger right after it: a character
    // typed meanwhile between them means the field is not exactly what was written, and then the
    // caret stays where the application put it, after that character.
    const auto m = static_cast<std::int64_t>(utf16Length(replacement));
    const auto f = static_cast<std::int64_t>(utf16Length(following->text));
    const std::string expected = std::string(replacement) + following->text;
    const TextRange caret{s + m, 0};
    for (const auto delay : kSettleSchedule) {
        if (!sleep(delay, stop)) {
            break;
        }
        bool inPlace = false;
        withTarget(
            [&](AccessibilityTextEditingTarget *target) {
                if (!target || !(target->identity() == identity)) {
                    return;
                }
                // The caret first, then the text: a key of the user's that moved the caret shows
                // in the text read after it, and the caret is then left after their key.
                auto selection = target->selection();
                const auto typed = target->text({Kind::ordinary, TextRange{s, m + f}});
                const bool untouched = typed && sameText(*typed, expected) &&
                                       (!following->reachesEnd ||
                                        !target->text({Kind::ordinary, TextRange{s + m + f, 1}}));
                if (!untouched) {
                    return;
                }
                if (selection && selection->range != caret &&
                    (following->reachesEnd ||
                     selection->range.location + selection->range.length <= s + m + f) &&
                    target->select(caret)) {
                    selection = target->selection();
                }
                inPlace =
                    selection && selection->kind == Kind::ordinary && selection->range == caret;
            },
            stop);
        if (inPlace) {
            logAttempt(Code::I1, Code::O1);
            return DirectReplacementResult::replaced;
        }
    }
    logAttempt(Code::I1, Code::O1);
    return DirectReplacementResult::dispatched;
}

} // namespace tavlo
