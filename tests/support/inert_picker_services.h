#pragma once

#include <optional>
#include <string>

#include "personal/emoji_customization.h"
#include "ports/emoji_inserting.h"

namespace tavlo {

// Services a picker needs but a measurement of its own work must not reach: every call is ignored.
class NoInsertion final : public EmojiInserting {
public:
    void insert(const Emoji *, std::optional<std::string>, std::optional<std::string>,
                const std::optional<FocusedElementIdentity> &, TriggerTextEvidence,
                Completion) override {}
    void cancelQueuedInsertions() override {}
};

class NoCustomization final : public EmojiCustomizing {
public:
    [[nodiscard]] EmojiCustomization::Facts facts(const Emoji &) const override { return {}; }
    void toggleFavorite(const Emoji &) override {}
    void hide(const Emoji &) override {}
};

} // namespace tavlo
