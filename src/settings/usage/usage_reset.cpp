/*
 * Offers a reset as soon as either store holds something; the reset then empties both, whichever
 * of them had content.
 */
#include "settings/usage/usage_reset.h"

#include "personal/emoji_usage_memory.h"
#include "personal/insertion_history.h"

namespace tavlo::UsageReset {

bool canReset(const EmojiUsageMemory &memory, const InsertionHistory &history) {
    return !memory.isEmpty() || !history.days().value().empty();
}

void reset(EmojiUsageMemory &memory, InsertionHistory &history) {
    memory.forgetAll();
    history.forgetAll();
}

} // namespace tavlo::UsageReset
