#pragma once

#include <functional>

class QWidget;

namespace tavlo {

// Brings one of the program's windows to the user: shown on the current desktop, restored when
// minimised, raised and activated (the window manager gets the _NET_ACTIVE_WINDOW request, as the
// user's own with the server's time now, so that focus-stealing prevention lets it through): every
// caller answers what the user just did (a choice in the tray's menu, a second launch, a permission
// granted). There is no taskbar policy to switch on X11; a shown window has its own taskbar entry.
// Main thread.
void presentWindow(QWidget &window);

// The program's frontmost window that could be brought forward (visible, top-level and neither a
// tool panel such as the picker or the permission guide, nor a popup): the active one, else the
// first found. Answers its bring-forward action, or an empty one when there is no such window.
[[nodiscard]] std::function<void()> frontPresentableWindow();

} // namespace tavlo
