/*
 * Substitutes the unavailable proximity model whenever the reader is missing or returns null, at
 * construction and on a layout change alike, before subscribers are notified.
 */
#include "input/typing_keyboard.h"

namespace tavlo {

namespace {

[[nodiscard]] std::shared_ptr<const KeyboardProximity>
orUnavailable(std::shared_ptr<const KeyboardProximity> model) {
    return model ? std::move(model) : KeyboardProximity::unavailable();
}

} // namespace

TypingKeyboard::TypingKeyboard(Reader read)
    : read_(std::move(read)), proximity_(orUnavailable(read_ ? read_() : nullptr)) {}

void TypingKeyboard::inputSourceChanged() {
    proximity_ = orUnavailable(read_ ? read_() : nullptr);
    changed.notify();
}

} // namespace tavlo
