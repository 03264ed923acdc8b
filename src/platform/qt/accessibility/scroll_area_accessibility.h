#pragma once

namespace tavlo {

// Qt 6.4's element for a scroll area reads its list of children (the viewport, then whichever
// scroll bars and corner are shown) at any index an accessibility client asks for, unchecked, and
// its bridge turns away only negative ones: a client whose count went stale when a bar hid asks
// one past the end and the program reads beyond the list. Installs a factory, asked before Qt's
// own, whose scroll areas answer no child there. Every other widget keeps Qt's element: the text
// editors and item views built on scroll areas, too. Call after the QApplication is made and
// before any window exists (an element made earlier stays Qt's). Later calls do nothing. Main
// thread.
void installScrollAreaAccessibility();

} // namespace tavlo
