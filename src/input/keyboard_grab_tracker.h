#pragma once

namespace tavlo {

// Whether a key the user pressed went to another program's grab of the keyboard (a password
// prompt, a menu, a popover) instead of the focused window. The window that has the focus hears
// when a grab begins and ends, but not whose grab it is: the program's own swallow grabs look the
// same. So a grab that began is asked about at the first key pressed after it (`askServer`, a round
// trip that changes nothing), unless one of our own grabs took a key meanwhile; while another
// program holds the keyboard every key asks again, so an end that went unseen costs one question,
// never the picker. Keys typed while no grab began ask nothing. One thread (the hook's).
class KeyboardGrabTracker {
public:
    // The focused window lost the keyboard to a grab.
    void grabBegan() { grabToExplain_ = true; }
    // It has the keyboard again.
    void grabEnded() {
        grabToExplain_ = false;
        heldByOtherClient_ = false;
    }
    // A grab of our own took a key: the grab that began last is ours.
    void ownGrabTookKey() { grabToExplain_ = false; }
    // A key that a grab of ours should have taken went elsewhere: `askServer` says whether to
    // another client, which then holds the keyboard (its grab may have shown the focused window
    // nothing: one on that very window does not). Answers that.
    template <typename AskServer> [[nodiscard]] bool ownGrabPassedOver(AskServer &&askServer) {
        grabToExplain_ = false;
        heldByOtherClient_ = askServer();
        return heldByOtherClient_;
    }

    // A key was pressed. `askServer` answers whether another client holds the keyboard now.
    template <typename AskServer> [[nodiscard]] bool keyGoesToOtherClient(AskServer &&askServer) {
        if (grabToExplain_ || heldByOtherClient_) {
            grabToExplain_ = false;
            heldByOtherClient_ = askServer();
        }
        return heldByOtherClient_;
    }

private:
    bool grabToExplain_ = false;
    bool heldByOtherClient_ = false;
};

} // namespace tavlo
