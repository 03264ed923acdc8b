#pragma once

#include <string>
#include <vector>

#include "picker/pasteboard_writing.h"

namespace tavlo {

// Records every text put on the clipboard; `contents()` is what a paste would give now.
class FakePasteboard final : public PasteboardWriting {
public:
    void copyToPasteboard(std::string_view text) override { copiedTexts.emplace_back(text); }

    [[nodiscard]] std::string contents() const {
        return copiedTexts.empty() ? std::string() : copiedTexts.back();
    }

    std::vector<std::string> copiedTexts;
};

} // namespace tavlo
