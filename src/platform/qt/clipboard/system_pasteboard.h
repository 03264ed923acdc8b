#pragma once

#include "picker/pasteboard_writing.h"

namespace tavlo {

// The desktop clipboard through QClipboard. On X11 the clipboard is a selection owned by this
// process: other applications ask us for the text when they paste, so it is served for as long as
// the application object lives (the whole run of the program), not only while the picker shows.
// Requires a QGuiApplication. Main thread.
class SystemPasteboard final : public PasteboardWriting {
public:
    void copyToPasteboard(std::string_view text) override;
};

} // namespace tavlo
