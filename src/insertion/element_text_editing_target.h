#pragma once

#include "accessibility/accessibility_element.h"
#include "accessibility/focused_application.h"
#include "insertion/accessibility_text_editing_target.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavlo {

class AccessibilityPlatform;
class FocusedElementProviding;

// The text-editing target over an element of the accessibility vocabulary. Writing the selected
// text has no single call on the desktop's bus, so it is built from edits in an order that never
// loses text: the caret goes after the selection (a key the user types now cannot replace it), the
// new text goes in there, then the selection is deleted (only when it and the new text are still at
// their offsets), then the caret is put after the new text unless the user typed meanwhile. A
// failed insert leaves the text as it was; a failed or skipped delete leaves the selected text and
// the new text both in place. Main thread (as the element).
class ElementTextEditingTarget final : public AccessibilityTextEditingTarget {
public:
    static constexpr int kWebAreaWalkLimit = 32;

    ElementTextEditingTarget(FocusedElementIdentity identity, bool applicationHidesDocument);

    [[nodiscard]] const FocusedElementIdentity &identity() const override { return identity_; }
    [[nodiscard]] std::optional<AccessibilityTextSelection> selection() const override;
    [[nodiscard]] std::optional<std::string> text(const AccessibilityTextSelection &range) const override;
    void beginTrip() override { element().beginSharedTextReads(); }
    void endTrip() override { element().endSharedTextReads(); }
    [[nodiscard]] bool isInWebArea() const override;
    [[nodiscard]] bool isEditableTextInput() const override;
    [[nodiscard]] std::optional<bool> isSelectedRangeSettable() const override;
    [[nodiscard]] bool canWriteSelectedText() const override;
    bool select(TextRange range) override;
    SelectedTextWrite replaceSelectedText(const SelectedTextProof &selection,
                                          std::string_view text) override;
    SelectedTextWrite finishReplacing(const SelectedTextProof &selection,
                                      std::string_view text) override;

private:
    // Whether `text` at `start` is followed right away by what `following` saw, and by nothing
    // more where that ran to the end: then nothing was typed in between.
    [[nodiscard]] bool showsAfter(std::int64_t start, std::string_view text,
                                  const FollowingText &following) const;
    [[nodiscard]] AccessibilityElement &element() const { return *identity_.element; }

    FocusedElementIdentity identity_;
    bool applicationHidesDocument_;
};

// Resolves the frontmost application's focused field through the element vocabulary, with the 0.25 s
// messaging timeout on every element it hands out. Fields of this program's own windows are never asked
// over the bus (the bus would answer on our own main thread, which is waiting): they come from
// `ownProcessProvider`, or from nowhere. Main thread.
class ElementTextEditingTargetProvider final : public FocusedTextEditingTargetProviding {
public:
    using Frontmost = std::function<std::optional<FocusedApplication>()>;
    using ProcessTest = std::function<bool(std::int32_t processIdentifier)>;

    ElementTextEditingTargetProvider(AccessibilityPlatform &platform, FocusedElementProviding &elements,
                                     Frontmost frontmost, ProcessTest hidesDocumentUntilRequested,
                                     std::int32_t ownProcessIdentifier,
                                     FocusedTextEditingTargetProviding *ownProcessProvider,
                                     ProcessTest hidesPage = {});

    [[nodiscard]] std::unique_ptr<AccessibilityTextEditingTarget> focusedTarget() override;
    [[nodiscard]] std::optional<std::int32_t> hiddenPageProcess() override;

private:
    AccessibilityPlatform &platform_;
    FocusedElementProviding &elements_;
    Frontmost frontmost_;
    ProcessTest hidesDocumentUntilRequested_;
    std::int32_t ownProcessIdentifier_;
    FocusedTextEditingTargetProviding *ownProcessProvider_;
    ProcessTest hidesPage_;
    // The last application element looked up: finding one walks every application on the bus, and a
    // process keeps its application element for life. A stale one answers nothing, never a wrong field.
    std::int32_t cachedProcess_ = 0;
    AccessibilityElementRef cachedApplication_;
};

} // namespace tavlo
