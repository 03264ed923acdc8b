#include "ui_kit/trigger_character_choice.h"

#include "foundation/text.h"

namespace tavlo::TriggerCharacterChoice {

std::optional<TriggerCharacterOption> predefinedChoice(std::string_view stored) {
    return parseTriggerCharacterOption(stored);
}

std::string initialCustomDraft(std::string_view stored) {
    return predefinedChoice(stored) ? std::string() : std::string(stored);
}

std::string trimmedCustomDraft(std::string_view draft) {
    auto clusters = graphemeClusters(draft);
    if (clusters.size() < 2) {
        return std::string(draft);
    }
    return std::move(clusters.front());
}

bool isValidCustomDraft(std::string_view draft) {
    // The stored-trigger rule gives the text back only when it is one acceptable character.
    const std::string text(draft);
    return !text.empty() && effectiveTriggerCharacter(text) == text;
}

} // namespace tavlo::TriggerCharacterChoice
