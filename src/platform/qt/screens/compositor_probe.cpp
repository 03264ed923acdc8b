/*
 * Looks up the owner of screen 0's compositing selection over the X connection Qt already holds,
 * so none is opened or closed here.
 */
#include "platform/qt/screens/compositor_probe.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace tavlo {

bool desktopHasCompositor() {
    auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    // On platforms other than X11 Qt returns a null interface.
    if (x11 == nullptr || x11->display() == nullptr) {
        return false;
    }
    auto *display = x11->display();
    const auto selection = XInternAtom(display, "_NET_WM_CM_S0", False);
    return XGetSelectionOwner(display, selection) != 0;
}

} // namespace tavlo
