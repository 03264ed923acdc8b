#pragma once

class QWidget;

namespace tavlo {

// Asks the X window manager to activate this shown top-level window as a user's request made now:
// with a time fresh from the server as the window's user time and as the request's time. The
// toolkit's own request carries the program's last X time, which is older than the user's last key
// in another window when the window is chosen from the tray's menu or by a second launch (neither
// brings the program a usable time), and a window manager that prevents focus stealing turns it
// away. Does nothing off X11. Main thread; a round trip or two to the X server.
void requestActivationByUser(QWidget &window);

} // namespace tavlo
