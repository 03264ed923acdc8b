#pragma once

#include <functional>
#include <memory>

#include "foundation/signal.h"
#include "search/keyboard_proximity.h"

namespace tavlo {

// The key positions of the layout the user types with, so fuzzy matching weighs typos by the keys
// that really neighbour each other. Read once at creation and again after every layout change; the
// model is replaced whole, never edited. The composition root owns the one instance, hands the
// search engine a provider of its `proximity()` and calls `inputSourceChanged()` whenever the
// desktop reports a layout change (X11KeyboardLayoutWatcher). Main thread; a change reported on
// another thread is posted to the main queue by whoever hears it.
class TypingKeyboard {
public:
    using Reader = std::function<std::shared_ptr<const KeyboardProximity>()>;

    explicit TypingKeyboard(Reader read);
    TypingKeyboard(const TypingKeyboard &) = delete;
    TypingKeyboard &operator=(const TypingKeyboard &) = delete;

    [[nodiscard]] const std::shared_ptr<const KeyboardProximity> &proximity() const { return proximity_; }
    // Reads the layout again and tells `changed`'s subscribers, who pick up the new model.
    void inputSourceChanged();

    // Notified after every re-reading, with the new model in place.
    Signal<> changed;

private:
    Reader read_;
    std::shared_ptr<const KeyboardProximity> proximity_;
};

} // namespace tavlo
