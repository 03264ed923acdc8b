#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "insertion/keystroke_simulating.h"

namespace tavlo {

class SyntheticKeyLedger;

// Types into the focused application through XTEST on a Display of its own. Named keys use the
// keycodes of their keysyms under the current layout. Text goes one key pair per code point: a code
// point the layout already types without modifiers uses that key; any other is typed through a
// spare keycode (one without symbols) remapped for the burst; the burst waits `kMappingHold`,
// sooner once the text-taken check reads the typed text in the field, and the mapping stays for
// `kMappingLinger`, because the receiving client resolves the keycode with the mapping current when
// it handles the event. Modifier keys the
// user's own keyboards hold (their XInput device state, never the core keyboard's, which also shows
// ours) are released before every sequence and pressed again afterwards if still held. Every press
// goes into the synthetic-key ledger first, so the keyboard hook knows it as ours. A BackSpace is
// refused when the user pressed a key for the application since the previous one of its run, or
// since the reading of the field that allowed it began (the ledger tells). The focus check of a
// sequence and its keys happen under one hold of the X server, a few round trips long: no other
// client can move the focus between them.
//
// Worker thread only (its Display is used by that thread alone). Fails (false) without a display or
// without XTEST.
class X11KeystrokeSynthesizer final : public KeystrokeSimulating {
public:
    // At least 50 ms; Chromium on a loaded desktop still read a key as the restored "no symbol"
    // after 50 ms, so the mapping stays longer.
    static constexpr auto kMappingHold = std::chrono::milliseconds{150};
    // A browser whose interface thread was busy handled our key later still, with the mapping
    // already restored, and typed nothing. So a burst's mappings stay after its wait, and go back
    // to no symbol at the first burst this long after (or with too few spare keycodes left), or
    // when the synthesiser ends.
    static constexpr auto kMappingLinger = std::chrono::seconds{2};

    // Restores, on a connection of its own, the keycodes an earlier run left remapped.
    explicit X11KeystrokeSynthesizer(SyntheticKeyLedger &ledger);
    ~X11KeystrokeSynthesizer() override;
    X11KeystrokeSynthesizer(const X11KeystrokeSynthesizer &) = delete;
    X11KeystrokeSynthesizer &operator=(const X11KeystrokeSynthesizer &) = delete;

    void expectFocusedProcess(std::int32_t processIdentifier) override;
    void expectFocusedWindow(std::uint64_t window) override;
    [[nodiscard]] int focusRefusals() const override;
    bool postKey(SyntheticKey key, bool shift) override;
    bool postDeletion(MonotonicTime fieldCheckedAt) override;
    bool postText(std::string_view text) override;
    // Under one hold of the X server, from the focus check to the last key.
    bool postDeletionsAndText(int deletions, std::string_view text,
                              MonotonicTime fieldCheckedAt) override;
    void setTextTakenCheck(std::function<bool()> taken) override;
    // Through the ledger, which the keyboard hook reads.
    void holdUserKeys(bool hold) override;
    int releaseKeysLeftDown() override;

    // Maps the keycodes that a run killed during a hold left remapped back to no symbol. Any
    // thread.
    static void restoreMappingsOfAnEarlierRun();

private:
    bool post(SyntheticKey key, bool shift, std::optional<MonotonicTime> fieldCheckedAt);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavlo
