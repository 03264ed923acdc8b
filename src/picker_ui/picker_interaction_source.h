#pragma once

#include "foundation/signal.h"
#include "picker_ui/emoji_picker_interaction.h"

namespace tavlo {

// A picker window owner that reports what the user does with the picker (the tutorial listens),
// whether it is the manager itself or a wrapper that owns one. Main thread.
class PickerInteractionSource {
public:
    virtual ~PickerInteractionSource() = default;
    [[nodiscard]] virtual Signal<EmojiPickerInteraction> &pickerInteraction() = 0;
};

} // namespace tavlo
