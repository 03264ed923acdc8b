#include "insertion/element_text_editing_target.h"

#include "accessibility/accessibility_platform.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/text_input_eligibility.h"
#include "foundation/text.h"
#include "insertion/verified_text_replacer.h"

namespace tavlo {

ElementTextEditingTarget::ElementTextEditingTarget(FocusedElementIdentity identity,
                                                   bool applicationHidesDocument)
    : identity_(std::move(identity)), applicationHidesDocument_(applicationHidesDocument) {}

std::optional<AccessibilityTextSelection> ElementTextEditingTarget::selection() const {
    if (const auto range = element().selectedTextRange();
        range && range->location >= 0 && range->length >= 0) {
        return AccessibilityTextSelection{AccessibilityTextSelection::Kind::ordinary, *range};
    }
    if (const auto marker = element().selectedTextMarkerRange();
        marker && marker->start >= 0 && marker->end >= marker->start) {
        return AccessibilityTextSelection{AccessibilityTextSelection::Kind::marker,
                                          TextRange{marker->start, marker->end - marker->start}};
    }
    if (const auto caret = element().unplacedSelectionCaret(); caret && *caret >= 0) {
        return AccessibilityTextSelection{AccessibilityTextSelection::Kind::unplaced,
                                          TextRange{*caret, 0}};
    }
    return std::nullopt;
}

std::optional<std::string>
ElementTextEditingTarget::text(const AccessibilityTextSelection &range) const {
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
    return isSelectedRangeSettable() == true &&
           element().isAttributeSettable("AXSelectedText") == true && !applicationHidesDocument_;
}

bool ElementTextEditingTarget::select(TextRange range) {
    // Sent but not answered in time: the application may still apply it, and every caller reads
    // the selection back before it acts on it.
    const auto written = element().setSelectedTextRange(range);
    return written == kAXErrorSuccess || written == kAXErrorCannotComplete;
}

SelectedTextWrite ElementTextEditingTarget::replaceSelectedText(const SelectedTextProof &selection,
                                                                std::string_view replacement) {
    const auto [s, n] = selection.range;
    // Inserted after the old text and deleted by offsets: the old text is never selected, where a
    // key of the user's would replace it, and the caret the user typed on from is never moved.
    if (!replacement.empty()) {
        const auto inserted = element().insertText(s + n, replacement);
        // An application may answer only after the wait and apply the insert all the same (a
        // word processor laying out its page, or loading a font for the first emoji): what the
        // field shows decides, as for a write applied on a later turn.
        if (inserted != kAXErrorSuccess && inserted != kAXErrorCannotComplete) {
            return SelectedTextWrite::refused;
        }
    }
    return finishReplacing(selection, replacement);
}

SelectedTextWrite ElementTextEditingTarget::finishReplacing(const SelectedTextProof &selection,
                                                            std::string_view replacement) {
    const auto [s, n] = selection.range;
    const auto m = static_cast<std::int64_t>(utf16Length(replacement));
    if (n > 0) {
        // The user types on while this runs, and the application handles their keys between our
        // calls: the delete goes by offsets, so it goes only when the old text is still at them
        // with the new text right after it.
        const auto both = element().string(TextRange{s, n + m});
        if (!both || !sameText(*both, selection.text + std::string(replacement))) {
            const auto old = element().string(selection.range);
            const bool untouched =
                old && *old == selection.text && showsAfter(s + n, "", selection.following);
            return m > 0 && untouched ? SelectedTextWrite::pending : SelectedTextWrite::changed;
        }
        if (element().deleteText(selection.range) != kAXErrorSuccess) {
            return m > 0 ? SelectedTextWrite::deleteRefused : SelectedTextWrite::refused;
        }
    }
    // The caret goes after the new text only from within the text checked here (all of it up to
    // the field's end, or a part): beyond a part, a key of the user's may stand before the caret.
    // A caret the application does not report is left where it is: a word processor, or a toolkit
    // right after a delete, answers nothing while its caret still stands at an offset from before,
    // and its text may not show yet a key it has already taken.
    const auto f = static_cast<std::int64_t>(utf16Length(selection.following.text));
    const auto caret = element().selectedTextRange();
    if (caret && *caret != TextRange{s + m, 0} &&
        (selection.following.reachesEnd || caret->location + caret->length <= s + m + f) &&
        showsAfter(s, replacement, selection.following)) {
        (void)element().setSelectedTextRange(TextRange{s + m, 0});
    }
    return SelectedTextWrite::written;
}

bool ElementTextEditingTarget::showsAfter(std::int64_t start, std::string_view text,
                                          const FollowingText &following) const {
    const auto m = static_cast<std::int64_t>(utf16Length(text));
    const auto f = static_cast<std::int64_t>(utf16Length(following.text));
    const auto around = element().string(TextRange{start, m + f});
    return around && sameText(*around, std::string(text) + following.text) &&
           (!following.reachesEnd || !element().string(TextRange{start + m + f, 1}));
}

std::optional<FollowingText> followingText(const AccessibilityTextEditingTarget &target,
                                           std::int64_t location) {
    // Fields answer nothing for a range past their end: one unit tells whether anything follows.
    // Up to 16 units are read exactly, in halving pieces, so a field ending within them is known to
    // end there (a key typed at its end then shows).
    constexpr std::int64_t kFollowingUnits = 16;
    using Kind = AccessibilityTextSelection::Kind;
    if (!target.text({Kind::ordinary, TextRange{location, 1}})) {
        if (!target.text({Kind::ordinary, TextRange{location, 0}})) {
            return std::nullopt;
        }
        return FollowingText{"", true};
    }
    FollowingText following{"", false};
    std::int64_t read = 0;
    for (auto length = kFollowingUnits; length > 0 && read < kFollowingUnits; length /= 2) {
        if (read + length > kFollowingUnits) {
            continue;
        }
        if (auto text = target.text({Kind::ordinary, TextRange{location + read, length}})) {
            following.text += *text;
            read += length;
        }
    }
    if (read == 0) {
        return std::nullopt;
    }
    // Short of the whole length: the field ends right after what was read.
    following.reachesEnd = read < kFollowingUnits;
    return following;
}

ElementTextEditingTargetProvider::ElementTextEditingTargetProvider(
    AccessibilityPlatform &platform, FocusedElementProviding &elements, Frontmost frontmost,
    ProcessTest hidesDocumentUntilRequested, std::int32_t ownProcessIdentifier,
    FocusedTextEditingTargetProviding *ownProcessProvider, ProcessTest hidesPage)
    : platform_(platform), elements_(elements), frontmost_(std::move(frontmost)),
      hidesDocumentUntilRequested_(std::move(hidesDocumentUntilRequested)),
      ownProcessIdentifier_(ownProcessIdentifier), ownProcessProvider_(ownProcessProvider),
      hidesPage_(std::move(hidesPage)) {}

std::optional<std::int32_t> ElementTextEditingTargetProvider::hiddenPageProcess() {
    const auto application = frontmost_ ? frontmost_() : std::nullopt;
    if (!application || application->processIdentifier <= 0 ||
        application->processIdentifier == ownProcessIdentifier_ || !hidesPage_ ||
        !hidesPage_(application->processIdentifier)) {
        return std::nullopt;
    }
    if (focusedTarget()) {
        return std::nullopt; // something can be read: the field's own routes decide
    }
    return application->processIdentifier;
}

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
