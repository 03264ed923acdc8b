/*
 * Turns down each insertion request: it logs a warning, ignores the arguments and, given a
 * completion, calls it with false before insert returns.
 */
#include "app/interim_emoji_insertion.h"

#include "debug_log/debug_log.h"

namespace tavlo {

void InterimEmojiInsertion::insert(const Emoji *, std::optional<std::string>,
                                   std::optional<std::string>,
                                   const std::optional<FocusedElementIdentity> &,
                                   TriggerTextEvidence, Completion completion) {
    debugLog_.record("insert.unavailable", DebugEvent::Level::warning);
    if (completion) {
        completion(false);
    }
}

} // namespace tavlo
