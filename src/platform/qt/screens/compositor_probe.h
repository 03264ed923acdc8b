#pragma once

namespace tavlo {

// Whether a compositing manager runs on the X display (someone owns the `_NET_WM_CM_S0`
// selection): only then do translucent windows blend instead of showing black. False away from
// X11. Main thread.
[[nodiscard]] bool desktopHasCompositor();

} // namespace tavlo
