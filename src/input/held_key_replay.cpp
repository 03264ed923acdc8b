#include "input/held_key_replay.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tavlo {
namespace {

// The core and XTEST keyboards as the posted events leave them.
class PostedKeys {
public:
    explicit PostedKeys(const HeldKeyReplay::Keyboards &now) : core_(now.core), xtest_(now.xtest) {}

    // A release lets go of the key on both keyboards, whichever holds it. One of the user's goes
    // out also when neither has the key down (it changes nothing there): the hook reads it back as
    // the user's, as it would have read it unheld.
    void release(KeyCode keyCode, bool typed) {
        if (core_.erase(keyCode) + xtest_.erase(keyCode) > 0 || typed) {
            events_.push_back({keyCode, false, typed});
        }
    }
    // A press counts only where neither has the key down.
    void press(KeyCode keyCode, bool typed) {
        release(keyCode, false);
        core_.insert(keyCode);
        xtest_.insert(keyCode);
        events_.push_back({keyCode, true, typed});
    }
    [[nodiscard]] bool isDown(KeyCode keyCode) const { return core_.contains(keyCode); }
    [[nodiscard]] const std::set<KeyCode> &core() const { return core_; }
    [[nodiscard]] const std::set<KeyCode> &xtest() const { return xtest_; }
    [[nodiscard]] HeldKeyReplay::Replay finish() && {
        return {std::move(events_), std::move(xtest_)};
    }

private:
    std::set<KeyCode> core_;
    std::set<KeyCode> xtest_;
    std::vector<HeldKeyReplay::KeyEvent> events_;
};

} // namespace

void HeldKeyReplay::hold(KeyCode keyCode, bool press) { held_.push_back({keyCode, press}); }

void HeldKeyReplay::clear() { held_.clear(); }

void HeldKeyReplay::putBackFirst(KeyCode keyCode) {
    held_.insert(held_.begin(), {{keyCode, true}, {keyCode, false}});
}

HeldKeyReplay::Replay HeldKeyReplay::take(const Keyboards &now, bool releaseLeftovers) {
    PostedKeys posted(now);
    // A modifier was down when the first held key was typed if its first held event lets go of
    // it, up if that presses it; with none, it is as the user's keyboards show it now. It is set
    // so only for keys typed before that event: a lone tap of a modifier may mean something (an
    // input method's switch).
    for (const auto modifier : now.modifiers) {
        const auto first = std::find_if(held_.begin(), held_.end(), [&](const KeyEvent &key) {
            return key.keyCode == modifier;
        });
        if (std::none_of(held_.begin(), first, [&](const KeyEvent &key) {
                return key.press && !now.modifiers.contains(key.keyCode);
            })) {
            continue;
        }
        const bool wasDown = first != held_.end() ? !first->press : now.physical.contains(modifier);
        if (wasDown && !posted.isDown(modifier)) {
            posted.press(modifier, false);
        } else if (!wasDown && posted.isDown(modifier)) {
            posted.release(modifier, false);
        }
    }
    for (const auto &key : held_) {
        if (key.press) {
            posted.press(key.keyCode, true);
        } else {
            posted.release(key.keyCode, true);
        }
    }
    held_.clear();
    for (const auto modifier : now.modifiers) {
        if (now.physical.contains(modifier) && !posted.isDown(modifier)) {
            posted.press(modifier, false);
        }
    }
    if (releaseLeftovers) {
        std::set<KeyCode> leftovers;
        for (const auto *keys : {&posted.xtest(), &posted.core()}) {
            std::copy_if(keys->begin(), keys->end(), std::inserter(leftovers, leftovers.end()),
                         [&](KeyCode keyCode) { return !now.physical.contains(keyCode); });
        }
        for (const auto keyCode : leftovers) {
            posted.release(keyCode, false);
        }
    }
    return std::move(posted).finish();
}

} // namespace tavlo
