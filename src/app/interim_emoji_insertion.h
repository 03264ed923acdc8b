#pragma once

#include "ports/emoji_inserting.h"

namespace tavlo {

class DebugLog;

// Stands in for the insertion until it is part of the program: puts nothing into the field and
// reports every request as not inserted, so the typed text stays as it was. Main thread.
class InterimEmojiInsertion final : public EmojiInserting {
public:
    explicit InterimEmojiInsertion(DebugLog &debugLog) : debugLog_(debugLog) {}

    void insert(const Emoji *emoji, std::optional<std::string> query,
                std::optional<std::string> application,
                const std::optional<FocusedElementIdentity> &target, TriggerTextEvidence evidence,
                Completion completion) override;
    void cancelQueuedInsertions() override {}

private:
    DebugLog &debugLog_;
};

} // namespace tavlo
