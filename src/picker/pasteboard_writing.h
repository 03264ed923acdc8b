#pragma once

#include <string_view>

namespace tavlo {

// The system clipboard as the picker's copy command needs it: replace whatever it holds with one
// plain-text string. The desktop implementation keeps serving that text to other applications for
// as long as the program runs. Main thread.
class PasteboardWriting {
public:
    virtual ~PasteboardWriting() = default;
    // Clears the clipboard, then sets `text` (UTF-8) as its plain-text content.
    virtual void copyToPasteboard(std::string_view text) = 0;
};

} // namespace tavlo
