#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text.h"
#include "input/synthetic_key_ledger.h"
#include "insertion/keystroke_simulating.h"
#include "support/fake_accessibility_element.h"
#include "support/manual_clock.h"

namespace tavlo {

// Keys as a text field handles them, applied to the fake focused field: Shift+Left widens the
// selection by one character to the left, BackSpace deletes the selection or the character before
// the caret, text replaces the selection. Scripted: a field that never reports a keyboard selection
// (`hidesSelection`, typing still replaces it), one that reports only the caret of selections it
// `cannotPlace` (Chromium, an end inside a character beyond the basic plane), presses it swallows
// (`swallowedPresses`, counted from 1), keys that cannot be posted, what typed text `arrives` as,
// and `afterPost` to act after each key (the user typing in between). A slow page (`lagging`)
// applies each key only `lag` after it was posted, in order, as the field is next read;
// `unshiftedPresses` land as plain Left (the page saw the Shift too late). Test thread.
class FakeKeystrokeSimulator final : public KeystrokeSimulating {
public:
    explicit FakeKeystrokeSimulator(std::function<FakeElementRef()> focusedField)
        : focusedField_(std::move(focusedField)) {}

    // The process holding the keyboard focus is `focusedProcess` (0: names none).
    void expectFocusedProcess(std::int32_t processIdentifier) override {
        expectedProcess_ = processIdentifier;
    }
    // The top-level window holding the keyboard focus is `focusedWindow` (0: none can be named).
    void expectFocusedWindow(std::uint64_t window) override { expectedWindow_ = window; }
    [[nodiscard]] int focusRefusals() const override { return focusRefusals_; }

    bool postKey(SyntheticKey key, bool shift) override {
        if (refusesKeys || !focusAllows()) {
            return false;
        }
        press(key, shift);
        if (afterPost) {
            afterPost(static_cast<int>(posted.size()));
        }
        return true;
    }

    // With a ledger, a BackSpace is claimed there as the real synthesiser claims it.
    bool postDeletion(MonotonicTime fieldCheckedAt) override {
        if (ledger && !ledger->claimDeletion(fieldCheckedAt)) {
            refusedDeletions.push_back(fieldCheckedAt);
            return false;
        }
        return postKey(SyntheticKey::deleteBackward, false);
    }

    bool postText(std::string_view text) override {
        if (refusesKeys || (!text.empty() && !focusAllows())) {
            return false;
        }
        if (text.empty()) {
            return postKey(SyntheticKey::deleteBackward, false);
        }
        type(text);
        if (afterPost) {
            afterPost(static_cast<int>(posted.size()));
        }
        return true;
    }

    // One step: the focus checked once, then every key; `afterPost` once, after the last.
    bool postDeletionsAndText(int deletions, std::string_view text,
                              MonotonicTime fieldCheckedAt) override {
        if (deletions < 0 || refusesKeys) {
            return false;
        }
        if (deletions > 0 && ledger && !ledger->claimDeletion(fieldCheckedAt)) {
            refusedDeletions.push_back(fieldCheckedAt);
            return false;
        }
        if (!focusAllows()) {
            return false;
        }
        for (int i = 0; i < deletions; ++i) {
            press(SyntheticKey::deleteBackward, false);
        }
        if (!text.empty()) {
            type(text);
        }
        if (afterPost) {
            afterPost(static_cast<int>(posted.size()));
        }
        return true;
    }

    void setTextTakenCheck(std::function<bool()> taken) override { textTaken_ = std::move(taken); }
    void holdUserKeys(bool hold) override {
        holds.push_back(hold);
        if (hold && onHold) {
            onHold();
        }
        // Holds nest, as the ledger's do: the keys go on when the outermost ends.
        holdDepth_ = std::max(0, holdDepth_ + (hold ? 1 : -1));
        holding = holdDepth_ > 0;
        if (!holding && !hold && afterHold) {
            afterHold();
        }
    }

    // Keys of ours the run left down, released when asked.
    int releaseKeysLeftDown() override {
        ++leftDownChecks;
        return std::exchange(keysLeftDown, 0);
    }

    // Keys reach `field` `delay` after they are posted; they land as the field is next read.
    void lagging(FakeAccessibilityElement &field, ManualClock &clock,
                 std::chrono::milliseconds delay) {
        lagClock_ = &clock;
        lag_ = delay;
        field.beforeRead = [this](std::string_view) { landDueKeys(); };
    }
    void landDueKeys() {
        while (!inFlight_.empty() && lagClock_->uptime() >= inFlight_.front().first) {
            auto key = std::move(inFlight_.front().second);
            inFlight_.erase(inFlight_.begin());
            key();
        }
    }

    bool refusesKeys = false;
    int keysLeftDown = 0;
    int leftDownChecks = 0;
    std::set<int> unshiftedPresses;
    bool holding = false;
    std::vector<bool> holds;         // every call, in order
    std::function<void()> onHold;    // a hold was just asked for
    std::function<void()> afterHold; // the hold just ended
    bool hidesSelection = false;
    std::function<bool(TextRange selection)> cannotPlace;
    std::set<int> swallowedPresses;
    std::function<void(int postedCount)> afterPost;
    // What the field receives for typed text (none: the text itself): nothing, or another
    // character, as from a client that resolves a remapped keycode late or wrongly.
    std::function<std::string(std::string_view text)> arrives;
    // What the text-taken check answered right after each typed text reached the field.
    std::vector<bool> takenAnswers;
    std::vector<std::string> posted;
    SyntheticKeyLedger *ledger = nullptr;
    std::int32_t focusedProcess = 0;
    std::uint64_t focusedWindow = 0;
    std::vector<MonotonicTime> refusedDeletions;

private:
    int holdDepth_ = 0;
    ManualClock *lagClock_ = nullptr;
    std::chrono::milliseconds lag_{0};
    std::vector<std::pair<MonotonicTime, std::function<void()>>> inFlight_;

    void press(SyntheticKey key, bool shift) {
        posted.push_back(std::string(key == SyntheticKey::leftArrow ? "Left" : "BackSpace") +
                         (shift ? "+Shift" : ""));
        const auto number = static_cast<int>(posted.size());
        if (!swallowedPresses.contains(number)) {
            const bool landsShifted = shift && !unshiftedPresses.contains(number);
            land([this, key, landsShifted] {
                if (const auto field = focusedField_()) {
                    apply(*field, key, landsShifted);
                }
            });
        }
    }
    void type(std::string_view text) {
        posted.push_back("text:" + std::string(text));
        const auto received = arrives ? arrives(text) : std::string(text);
        land([this, received] {
            if (const auto field = focusedField_(); field && !received.empty()) {
                replaceSelection(*field, received);
            }
        });
        if (textTaken_) {
            takenAnswers.push_back(textTaken_());
        }
    }

    void land(std::function<void()> key) {
        if (!lagClock_) {
            key();
            return;
        }
        inFlight_.emplace_back(lagClock_->uptime() + lag_, std::move(key));
    }
    bool focusAllows() {
        if ((expectedProcess_ != 0 && focusedProcess != 0 && focusedProcess != expectedProcess_) ||
            (expectedWindow_ != 0 && focusedWindow != expectedWindow_)) {
            ++focusRefusals_;
            return false;
        }
        return true;
    }

    // The selection as the field itself knows it (it may report another one).
    TextRange realSelection(const FakeAccessibilityElement &field) const {
        // One it cannot place is its own until anything else sets the selection.
        if (hidden_ && (hidesSelection || field.unplacedCaret)) {
            return *hidden_;
        }
        return field.selection.value_or(TextRange{0, 0});
    }

    void apply(FakeAccessibilityElement &field, SyntheticKey key, bool shift) {
        auto units = toUtf16(field.text.value_or(""));
        auto selection = realSelection(field);
        if (key == SyntheticKey::leftArrow && shift) {
            if (selection.location > 0) {
                const auto step = unitsBefore(units, selection.location);
                selection = TextRange{selection.location - step, selection.length + step};
            }
            if (hidesSelection) {
                hidden_ = selection;
            } else if (cannotPlace && cannotPlace(selection)) {
                hidden_ = selection;
                field.selection.reset();
                field.unplacedCaret = selection.location;
            } else {
                hidden_.reset();
                field.selection = selection;
                field.unplacedCaret.reset();
            }
            return;
        }
        if (key == SyntheticKey::leftArrow) {
            // A plain Left collapses a selection to its start, or moves the caret one character.
            const auto to = selection.length > 0 ? selection.location
                            : selection.location > 0
                                ? selection.location - unitsBefore(units, selection.location)
                                : 0;
            field.selection = TextRange{to, 0};
            field.unplacedCaret.reset();
            hidden_.reset();
            return;
        }
        if (key == SyntheticKey::deleteBackward) {
            if (selection.length == 0 && selection.location > 0) {
                const auto step = unitsBefore(units, selection.location);
                selection = TextRange{selection.location - step, step};
            }
            units.erase(static_cast<std::size_t>(selection.location),
                        static_cast<std::size_t>(selection.length));
            field.text = fromUtf16(units);
            field.selection = TextRange{selection.location, 0};
            field.unplacedCaret.reset();
            hidden_.reset();
        }
    }

    void replaceSelection(FakeAccessibilityElement &field, std::string_view text) {
        auto units = toUtf16(field.text.value_or(""));
        const auto selection = realSelection(field);
        const auto added = toUtf16(text);
        units.replace(static_cast<std::size_t>(selection.location),
                      static_cast<std::size_t>(selection.length), added);
        field.text = fromUtf16(units);
        field.selection =
            TextRange{selection.location + static_cast<std::int64_t>(added.size()), 0};
        field.unplacedCaret.reset();
        hidden_.reset();
    }

    // Keys move by whole characters, as toolkits do.
    static std::int64_t unitsBefore(const std::u16string &units, std::int64_t location) {
        const auto characters = graphemeClusters(
            fromUtf16(std::u16string_view(units).substr(0, static_cast<std::size_t>(location))));
        return characters.empty() ? 1 : static_cast<std::int64_t>(utf16Length(characters.back()));
    }

    std::function<FakeElementRef()> focusedField_;
    std::optional<TextRange> hidden_;
    std::function<bool()> textTaken_;
    std::int32_t expectedProcess_ = 0;
    std::uint64_t expectedWindow_ = 0;
    int focusRefusals_ = 0;
};

} // namespace tavlo
