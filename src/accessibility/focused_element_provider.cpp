/*
 * Leads from the frontmost application to the element to treat as the text field. focusedElement
 * gets the application element, copies its focused element and hands that to resolvedElement,
 * setting a messaging timeout on each element before it is used further. resolvedElement works
 * with three remembered references shared under one lock, but runs the resolver and the gone test
 * outside it. The copy, resolve and gone steps are replaceable functions.
 */
#include "accessibility/focused_element_provider.h"

#include "accessibility/accessibility_platform.h"

namespace tavlo {

SystemFocusedElementProvider::SystemFocusedElementProvider(AccessibilityPlatform &platform, Frontmost frontmost)
    : SystemFocusedElementProvider(platform, std::move(frontmost), &defaultCopyFocusedElement, &defaultResolve,
                                   &defaultIsGone) {}

SystemFocusedElementProvider::SystemFocusedElementProvider(AccessibilityPlatform &platform, Frontmost frontmost,
                                                           CopyFocusedElement copy, Resolve resolve, IsGone isGone)
    : platform_(platform), frontmost_(std::move(frontmost)), copyFocusedElement_(std::move(copy)),
      resolve_(std::move(resolve)), isGone_(std::move(isGone)) {}

FocusedElementLookupResult SystemFocusedElementProvider::defaultCopyFocusedElement(const AccessibilityElement &application) {
    auto result = application.focusedUIElement();
    if (!result) {
        return result;
    }
    // A read that succeeds with a null element becomes an error holding the success code, so a
    // result with a value from this function is never null.
    if (!*result) {
        return makeUnexpected(kAXErrorSuccess);
    }
    return result;
}

ActiveDescendantResolution SystemFocusedElementProvider::defaultResolve(const AccessibilityElementRef &element) {
    if (element) {
        element->setMessagingTimeout(kDefaultMessagingTimeout);
    }
    return ActiveDescendantResolution::resolve(element);
}

bool SystemFocusedElementProvider::defaultIsGone(const AccessibilityElement &element) {
    // Other errors do not count as gone, so an element that merely fails to answer is not swapped
    // for its remembered field.
    return element.roleReadError() == kAXErrorInvalidUIElement;
}

FocusedElementLookupResult SystemFocusedElementProvider::copyFocusedElement(const AccessibilityElement &application) {
    return copyFocusedElement_(application);
}

AccessibilityElementRef SystemFocusedElementProvider::focusedElement() {
    const auto application = frontmost_ ? frontmost_() : std::nullopt;
    if (!application || application->processIdentifier < 1) {
        return nullptr;
    }
    const auto applicationElement = platform_.applicationElement(application->processIdentifier);
    if (!applicationElement) {
        return nullptr;
    }
    applicationElement->setMessagingTimeout(kDefaultMessagingTimeout);
    const auto focused = copyFocusedElement(*applicationElement);
    // Both tests are needed: an injected copy function may return a successful result that holds
    // null.
    if (!focused || !*focused) {
        return nullptr;
    }
    (*focused)->setMessagingTimeout(kDefaultMessagingTimeout);
    auto resolved = resolvedElement(*focused);
    if (resolved) {
        resolved->setMessagingTimeout(kDefaultMessagingTimeout);
    }
    return resolved;
}

AccessibilityElementRef SystemFocusedElementProvider::resolvedElement(const AccessibilityElementRef &focused) {
    if (!focused) {
        return focused;
    }
    {
        const std::lock_guard lock(memoLock_);
        // A known caret holder is returned at once, without running the resolver again.
        if (memoCaretHolder_ && sameElement(memoCaretHolder_, focused)) {
            return focused;
        }
    }
    const auto resolution = resolve_(focused);
    switch (resolution.kind) {
    case ActiveDescendantResolution::Kind::suggestion: {
        // Both references change under one lock, so a reader cannot pair a suggestion with another
        // one's field.
        const std::lock_guard lock(memoLock_);
        memoSuggestion_ = focused;
        memoSuggestionHolder_ = resolution.suggestionCaretHolder;
        return resolution.suggestionCaretHolder;
    }
    case ActiveDescendantResolution::Kind::elsewhere:
        if (auto remembered = rememberedSuggestion(focused)) {
            return remembered;
        }
        return focused;
    case ActiveDescendantResolution::Kind::caretHolder:
        break;
    }
    // Has to run before the element is stored as a caret holder. Otherwise a vanished suggestion
    // that resolves to this kind would be remembered, and the shortcut at the top would keep
    // returning it instead of its field.
    if (auto remembered = rememberedSuggestion(focused)) {
        return remembered;
    }
    const std::lock_guard lock(memoLock_);
    memoCaretHolder_ = focused;
    return focused;
}

AccessibilityElementRef SystemFocusedElementProvider::rememberedSuggestion(const AccessibilityElementRef &focused) {
    // Local copies let the lock go before the comparison and the gone test, and keep both elements
    // referenced meanwhile.
    AccessibilityElementRef suggestion;
    AccessibilityElementRef holder;
    {
        const std::lock_guard lock(memoLock_);
        suggestion = memoSuggestion_;
        holder = memoSuggestionHolder_;
    }
    // The element reads happen outside the lock.
    if (!suggestion || !sameElement(suggestion, focused)) {
        return nullptr;
    }
    // For a suggestion that still exists the answer is null, which makes the caller return the
    // focused element itself.
    return isGone_(*focused) ? holder : nullptr;
}

} // namespace tavlo
