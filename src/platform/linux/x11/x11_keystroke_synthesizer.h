#pragma once

#include "insertion/keystroke_simulating.h"

#include <chrono>
#include <memory>

namespace tavlo {

class SyntheticKeyLedger;

// Types into the focused application through XTEST on a Display of its own. Named keys use the
// keycodes of their keysyms under the current layout. Text goes one key pair per code point: a code
// point the layout already types without modifiers uses that key; any other is typed through a spare
// keycode (one without symbols) remapped for the burst and restored no sooner than `kMappingHold`
// later, because the receiving client resolves the keycode with the mapping current when it handles
// the event. Modifier keys the user still holds are released before every sequence and pressed again
// afterwards if still physically held. Every press goes into the synthetic-key ledger first, so the
// keyboard hook knows it as ours. A BackSpace is refused when the user pressed a key for the
// application since the previous one of its run (the ledger tells).
//
// Worker thread only (its Display is used by that thread alone). Fails (false) without a display or
// without XTEST.
class X11KeystrokeSynthesizer final : public KeystrokeSimulating {
public:
    // At least 50 ms; Chromium on a loaded desktop still read a key as the restored "no symbol"
    // after 50 ms, so the mapping stays longer.
    static constexpr auto kMappingHold = std::chrono::milliseconds{150};

    explicit X11KeystrokeSynthesizer(SyntheticKeyLedger &ledger);
    ~X11KeystrokeSynthesizer() override;
    X11KeystrokeSynthesizer(const X11KeystrokeSynthesizer &) = delete;
    X11KeystrokeSynthesizer &operator=(const X11KeystrokeSynthesizer &) = delete;

    bool postKey(SyntheticKey key, bool shift) override;
    bool postText(std::string_view text) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavlo
