#include "insertion/element_text_editing_target.h"

#include "accessibility/accessibility_platform.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/text_input_eligibility.h"
#include "foundation/text.h"

namespace tavlo {

ElementTextEditingTarget::ElementTextEditingTarget(FocusedElementIdentity identity, bool applicationHidesDocument)
    : identity_(std::move(identity)), applicationHidesDocument_(applicationHidesDocument) {}

std::optional<AccessibilityTextSelection> ElementTextEditingTarget::selection() const {
    if (const auto range = element().selectedTextRange(); range && range->location >= 0 && range->length >= 0) {
        return AccessibilityTextSelection{AccessibilityTextSelection::Kind::ordinary, *range};
    }
    if (const auto marker = element().selectedTextMarkerRange();
        marker && marker->start >= 0 && marker->end >= marker->start) {
        return AccessibilityTextSelection{AccessibilityTextSelection::Kind::marker,
                                          TextRange{marker->start, marker->end - marker->start}};
    }
    return std::nullopt;
}

std::optional<std::string> ElementTextEditingTarget::text(const AccessibilityTextSelection &range) const {
    if (range.range.location < 0 || range.range.length < 0) {
        return std::nullopt;
    }
    return element().string(range.range);
}

bool ElementTextEditingTarget::isInWebArea() const {
    auto current = identity_.element;
    for (int level = 0; level < kWebAreaWalkLimit && current; ++level) {
        if (current->role() == "AXWebArea") {
            return true;
        }
        auto parent = current->parent();
        if (!parent || sameElement(parent, current)) {
            return false;
        }
        current = std::move(parent);
    }
    return false;
}

bool ElementTextEditingTarget::isEditableTextInput() const {
    return evaluateTextInputEligibility(element()) == TextInputEligibility::editable;
}

std::optional<bool> ElementTextEditingTarget::isSelectedRangeSettable() const {
    return element().isAttributeSettable("AXSelectedTextRange");
}

bool ElementTextEditingTarget::canWriteSelectedText() const {
    return isSelectedRangeSettable() == true && element().isAttributeSettable("AXSelectedText") == true &&
           !applicationHidesDocument_;
}

bool ElementTextEditingTarget::select(TextRange range) {
    return element().setSelectedTextRange(range) == kAXErrorSuccess;
}

bool ElementTextEditingTarget::replaceSelectedText(std::string_view replacement) {
    const auto current = selection();
    if (!current || current->kind != AccessibilityTextSelection::Kind::ordinary) {
        return false;
    }
    const auto [start, length] = current->range;
    if (!replacement.empty() && element().insertText(start + length, replacement) != kAXErrorSuccess) {
        return false;
    }
    if (length > 0 && element().deleteText(current->range) != kAXErrorSuccess) {
        return false;
    }
    // Some toolkits put the caret at the end of the text after an edit.
    const auto caret = start + static_cast<std::int64_t>(utf16Length(replacement));
    (void)element().setSelectedTextRange(TextRange{caret, 0});
    return true;
}

ElementTextEditingTargetProvider::ElementTextEditingTargetProvider(AccessibilityPlatform &platform,
                                                                   FocusedElementProviding &elements,
                                                                   Frontmost frontmost,
                                                                   ProcessTest hidesDocumentUntilRequested,
                                                                   std::int32_t ownProcessIdentifier,
                                                                   FocusedTextEditingTargetProviding *ownProcessProvider)
    : platform_(platform), elements_(elements), frontmost_(std::move(frontmost)),
      hidesDocumentUntilRequested_(std::move(hidesDocumentUntilRequested)),
      ownProcessIdentifier_(ownProcessIdentifier), ownProcessProvider_(ownProcessProvider) {}

std::unique_ptr<AccessibilityTextEditingTarget> ElementTextEditingTargetProvider::focusedTarget() {
    const auto application = frontmost_ ? frontmost_() : std::nullopt;
    if (!application || application->processIdentifier <= 0) {
        return nullptr;
    }
    const auto pid = application->processIdentifier;
    if (pid == ownProcessIdentifier_) {
        return ownProcessProvider_ ? ownProcessProvider_->focusedTarget() : nullptr;
    }
    if (cachedProcess_ != pid || !cachedApplication_) {
        cachedApplication_ = platform_.applicationElement(pid);
        cachedProcess_ = pid;
    }
    const auto applicationElement = cachedApplication_;
    if (!applicationElement) {
        return nullptr;
    }
    (void)applicationElement->setMessagingTimeout(kDefaultMessagingTimeout);
    const auto focused = elements_.copyFocusedElement(*applicationElement);
    if (!focused || !*focused) {
        return nullptr;
    }
    (void)(*focused)->setMessagingTimeout(kDefaultMessagingTimeout);
    auto resolved = elements_.resolvedElement(*focused);
    if (!resolved) {
        return nullptr;
    }
    (void)resolved->setMessagingTimeout(kDefaultMessagingTimeout);
    FocusedElementIdentity identity{pid, resolved->identityHash(), resolved};
    const bool hides = hidesDocumentUntilRequested_ && hidesDocumentUntilRequested_(pid);
    return std::make_unique<ElementTextEditingTarget>(std::move(identity), hides);
}

} // namespace tavlo
