#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>

#include "foundation/clock.h"

namespace tavlo {

// The keys the insertion path presses; the synthesiser finds their keycodes under the current
// layout.
enum class SyntheticKey : std::uint8_t {
    leftArrow,
    deleteBackward, // BackSpace
};

// Posts key events into the focused application as if typed, each marked as the program's own so
// the keystroke monitor lets it pass. A call is one sequence: modifiers the user still holds are
// released before it and pressed again after it, so a held Shift never turns Delete into
// Shift+Delete (cut). Worker thread; one sequence at a time.
class KeystrokeSimulating {
public:
    virtual ~KeystrokeSimulating() = default;
    // One press and release of `key`, with Shift held around it when asked; false when not posted.
    virtual bool postKey(SyntheticKey key, bool shift) = 0;
    // One BackSpace that may delete only what a reading of the field, begun at `fieldCheckedAt`,
    // showed before the caret: refused (false) when the user pressed a key for the application
    // since then, because the application handles that key first and the BackSpace would delete it.
    virtual bool postDeletion(MonotonicTime fieldCheckedAt) = 0;
    // From now on, keys go only to `processIdentifier`: right before each posting step the process
    // of the window holding the keyboard focus is compared with it, and the step is refused (false)
    // when they differ, so a window switch during the work never receives our keys. 0 lifts the
    // limit. A window that names no process is not refused.
    virtual void expectFocusedProcess(std::int32_t processIdentifier) = 0;
    // From now on, keys go only to the top-level window `window` as well: right before each posting
    // step the top-level window holding the keyboard focus is compared with it, and the step is
    // refused (false) when it is another one or none can be named, so a second window of the same
    // process never receives our keys. 0 lifts the limit.
    virtual void expectFocusedWindow(std::uint64_t window) = 0;
    // How many posting steps were refused because another process or window had the focus, since
    // the start.
    [[nodiscard]] virtual int focusRefusals() const = 0;
    // Types `text`, one key pair per code point; the empty text presses BackSpace once (typing
    // nothing over a selection deletes it). False when not everything was posted.
    virtual bool postText(std::string_view text) = 0;
    // `deletions` BackSpaces and then `text` (nothing when empty) as one step nothing can split:
    // the focus is checked once, and no other client can move it before the last key is out, so
    // every key reaches the window the check found, or none is posted (false). For a run no field
    // can verify between its keys: stopped part-way, it would leave the trigger cut where no key
    // of ours may mend it. Refused like `postDeletion` when the user pressed a key for the
    // application since `fieldCheckedAt`.
    virtual bool postDeletionsAndText(int deletions, std::string_view text,
                                      MonotonicTime fieldCheckedAt) = 0;
    // While set, `postText` may end the wait for the application to take the typed keys as soon as
    // `taken` answers true (it reads the field); a bounded wait stays. Empty: the whole wait.
    virtual void setTextTakenCheck(std::function<bool()> taken) { (void)taken; }

    // true: from now on the user's keys wait, and reach the application after the keys of this run,
    // in the order they were typed (never for longer than a short bound: then they go on at once).
    // false: the run is over and they go on. Holds nest: a run inside another renews the bound for
    // its own keys, and the keys go on when the outermost run is over.
    virtual void holdUserKeys(bool hold) = 0;
    // After a whole run, once the user's held keys went on: releases every key the program's own
    // keyboard still has down that none of the user's keyboards holds (a modifier pressed back for
    // the user, whose own release then let go of theirs only). Answers how many keys of ours had to
    // be released during the run and now.
    virtual int releaseKeysLeftDown() { return 0; }
};

// Sets the check for the life of the scope.
class TextTakenCheckScope {
public:
    TextTakenCheckScope(KeystrokeSimulating &simulator, std::function<bool()> taken)
        : simulator_(simulator) {
        simulator_.setTextTakenCheck(std::move(taken));
    }
    ~TextTakenCheckScope() { simulator_.setTextTakenCheck({}); }
    TextTakenCheckScope(const TextTakenCheckScope &) = delete;
    TextTakenCheckScope &operator=(const TextTakenCheckScope &) = delete;

private:
    KeystrokeSimulating &simulator_;
};

// The user's keys wait for the life of one run of keys.
class UserKeyHold {
public:
    explicit UserKeyHold(KeystrokeSimulating &simulator) : simulator_(simulator) {
        simulator_.holdUserKeys(true);
    }
    ~UserKeyHold() { simulator_.holdUserKeys(false); }
    UserKeyHold(const UserKeyHold &) = delete;
    UserKeyHold &operator=(const UserKeyHold &) = delete;

private:
    KeystrokeSimulating &simulator_;
};

// Counted BackSpace presses followed by `text` (nothing when empty). `shouldContinue` is asked
// before the first press, before every press and after the last (count + 2 times when nothing
// stops), and `onPosted` is told the number of presses posted right after each one. False on a
// negative count, a stop, a "no" from `shouldContinue` or a key that was not posted; presses
// already posted stay in effect. Each press is refused if the user typed since the `shouldContinue`
// that allowed it began.
[[nodiscard]] bool postCountedBackspaces(KeystrokeSimulating &simulator, const Clock &clock,
                                         int count, std::string_view text,
                                         const std::function<bool()> &shouldContinue,
                                         const std::stop_token &stop,
                                         const std::function<void(int posted)> &onPosted = {});

} // namespace tavlo
