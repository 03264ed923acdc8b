#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace tavlo {

// How long after one of our own key grabs a focus event may still be its flicker. Gecko reports the
// FocusOut/FocusIn of a grab as focus on a panel of the window and back within a few tens of
// milliseconds, LibreOffice as focus on its root pane at once.
inline constexpr auto kOwnKeyGrabFlickerWindow = std::chrono::milliseconds{500};

// A focus event on an element, while the application's cached field may still hold the focus.
struct FocusEventAtField {
    bool fieldFocused = false;  // the field still says it is focused
    bool fieldEditable = false; // and takes text
    bool gainedEditable = false;
    // The gained element is a cell of an item view: Qt 5 item views announce focus on their current
    // cell whenever it changes, even while the focus is elsewhere (Kate's document list as a
    // document opens), grab or not.
    bool gainedIsItemCell = false;
    // Since our last key grab (a key the keyboard hook holds back); none: never.
    std::optional<std::chrono::nanoseconds> sinceOwnKeyGrab;
};

// Whether the event is the flicker of our own grab (or an item view's announcement), so the field
// keeps the focus: only an element that takes no text, within `kOwnKeyGrabFlickerWindow` of the grab
// unless it is an item view's cell, while the keyboard is still in
// the top-level window it was in when the field took the focus (`sameTopLevelWindow`, asked last: it
// asks the display). Anything else is a real move, to a control of another window of the
// application too.
[[nodiscard]] bool isOwnKeyGrabFlicker(const FocusEventAtField &event,
                                       const std::function<bool()> &sameTopLevelWindow);

} // namespace tavlo
