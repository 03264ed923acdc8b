#pragma once

#include "picker/pasteboard_writing.h"

#include <string>
#include <vector>

namespace tavlo {

// Records every text put on the clipboard; `contents()` is what a paste would give now.
class FakePasteboard final : public PasteboardWriting {
public:
    void copyToPasteboard(std::string_view text) override { copiedTexts.emplace_back(text); }

    [[nodiscard]] std::string contents() const { return copiedTexts.empty() ? std::string() : copiedTexts.back(); }

    std::vector<std::string> copiedTexts;
};

} // namespace tavlo
