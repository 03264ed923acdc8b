#pragma once

#include "insertion/verified_text_replacer.h"

#include <functional>

namespace tavlo {

class InsertionPacing;

// Types the replacement over the trigger text after proving, on a fresh reading of the field, that
// exactly the trigger text is selected (selecting it first when the caret sits right after it). A
// selection the field widens beyond the trigger is reported as over-long, never typed over.
// Worker thread; reads go to the main thread through the pacing.
class RevalidatedSelectionTyper final : public SelectedTextFallbackTyping {
public:
    using PostText = std::function<bool(std::string_view text)>;

    RevalidatedSelectionTyper(FocusedTextEditingTargetProviding &targetProvider, InsertionPacing &pacing,
                              PostText postText);

    [[nodiscard]] SelectedTextTypingResult typeReplacingSelection(std::string_view trigger,
                                                                  std::string_view replacement,
                                                                  const FocusedElementIdentity &identity,
                                                                  TextRange triggerRange,
                                                                  const std::stop_token &stop) override;

private:
    FocusedTextEditingTargetProviding &targetProvider_;
    InsertionPacing &pacing_;
    PostText postText_;
};

} // namespace tavlo
