#pragma once

class QWidget;

namespace tavlo {

// Brings one of the program's windows to the user: shown on the current desktop, restored when
// minimised, raised and activated (the window manager gets the _NET_ACTIVE_WINDOW request). There is
// no taskbar policy to switch on X11; a shown window has its own taskbar entry. Main thread.
void presentWindow(QWidget &window);

// Whether one of the program's own windows is on screen and could be brought forward: visible,
// top-level and neither a tool panel (the picker, the permission guide) nor a popup.
[[nodiscard]] bool hasPresentableWindow();

} // namespace tavlo
