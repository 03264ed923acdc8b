#include "input/typing_keyboard.h"

namespace tavlo {

TypingKeyboard::TypingKeyboard(Reader read) : read_(std::move(read)) { inputSourceChanged(); }

void TypingKeyboard::inputSourceChanged() {
    auto fresh = read_ ? read_() : nullptr;
    proximity_ = fresh ? std::move(fresh) : KeyboardProximity::unavailable();
}

} // namespace tavlo
