#pragma once

#include "insertion/element_text_editing_target.h"
#include "support/fake_accessibility_element.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tavlo {

// The focused field of a fake application, handed out as the real element-backed target. A test
// changes `focused` to move the focus, or sets `unresolvable` for "no frontmost application".
// Main thread of the test.
class FakeTextEditingTargetProvider final : public FocusedTextEditingTargetProviding {
public:
    static constexpr std::int32_t kProcess = 4242;

    std::unique_ptr<AccessibilityTextEditingTarget> focusedTarget() override {
        ++resolutions;
        if (unresolvable || !focused) {
            return nullptr;
        }
        return std::make_unique<ElementTextEditingTarget>(identityOf(focused), hidesDocument);
    }

    std::optional<std::int32_t> hiddenPageProcess() override { return hiddenPage; }

    [[nodiscard]] static FocusedElementIdentity identityOf(const FakeElementRef &element) {
        return FocusedElementIdentity{kProcess, element->identityHash(), element};
    }

    FakeElementRef focused;
    bool unresolvable = false;
    bool hidesDocument = false;
    // The frontmost application hides its page and nothing in it can be read.
    std::optional<std::int32_t> hiddenPage;
    int resolutions = 0;
};

// A single-line field whose selection and selected text can be written.
[[nodiscard]] inline FakeElementRef makeEditableField(int id, std::string value, std::int64_t caret) {
    auto field = makeFakeTextField(id, std::move(value), caret);
    field->settable["AXSelectedTextRange"] = true;
    field->settable["AXSelectedText"] = true;
    return field;
}

} // namespace tavlo
