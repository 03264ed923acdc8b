#pragma once

#include "accessibility/accessibility_element.h"
#include "accessibility/active_descendant_resolution.h"
#include "accessibility/focused_application.h"
#include "foundation/expected.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavlo {

class AccessibilityPlatform;

// The focused element of an application element, or the error code of the read.
using FocusedElementLookupResult = Expected<AccessibilityElementRef, AccessibilityErrorCode>;

// Which element of the frontmost application holds the caret. Main thread for the input pipeline;
// the insertion's executor uses its own provider.
class FocusedElementProviding {
public:
    virtual ~FocusedElementProviding() = default;
    // The resolved focused element of the frontmost application, in one step; null when there is none.
    [[nodiscard]] virtual AccessibilityElementRef focusedElement() = 0;
    [[nodiscard]] virtual FocusedElementLookupResult copyFocusedElement(const AccessibilityElement &application) = 0;
    // The element to use as the text field; at worst its argument.
    [[nodiscard]] virtual AccessibilityElementRef resolvedElement(const AccessibilityElementRef &focused) = 0;
};

// Copies the focused element and resolves it through the active-descendant rules, remembering a field
// known to hold the caret (answered again without reads) and the last suggestion with the field behind
// it (so a suggestion that has just vanished still leads back to its field). The memo is lock-guarded
// and never held across an element read. Any thread that the platform adapter allows.
class SystemFocusedElementProvider final : public FocusedElementProviding {
public:
    using CopyFocusedElement = std::function<FocusedElementLookupResult(const AccessibilityElement &)>;
    using Resolve = std::function<ActiveDescendantResolution(const AccessibilityElementRef &)>;
    using IsGone = std::function<bool(const AccessibilityElement &)>;
    using Frontmost = std::function<std::optional<FocusedApplication>()>;

    // The defaults below for the three element functions.
    SystemFocusedElementProvider(AccessibilityPlatform &platform, Frontmost frontmost);
    SystemFocusedElementProvider(AccessibilityPlatform &platform, Frontmost frontmost, CopyFocusedElement copy,
                                 Resolve resolve, IsGone isGone);

    [[nodiscard]] AccessibilityElementRef focusedElement() override;
    [[nodiscard]] FocusedElementLookupResult copyFocusedElement(const AccessibilityElement &application) override;
    [[nodiscard]] AccessibilityElementRef resolvedElement(const AccessibilityElementRef &focused) override;

    // Reads the application's focused element: an error code as it is, "no value" as 0, a value of
    // another type as kAXErrorCannotComplete.
    [[nodiscard]] static FocusedElementLookupResult defaultCopyFocusedElement(const AccessibilityElement &application);
    [[nodiscard]] static ActiveDescendantResolution defaultResolve(const AccessibilityElementRef &element);
    // True only when reading the role says the element is invalid.
    [[nodiscard]] static bool defaultIsGone(const AccessibilityElement &element);

private:
    [[nodiscard]] AccessibilityElementRef rememberedSuggestion(const AccessibilityElementRef &focused);

    AccessibilityPlatform &platform_;
    Frontmost frontmost_;
    CopyFocusedElement copyFocusedElement_;
    Resolve resolve_;
    IsGone isGone_;
    std::mutex memoLock_;
    AccessibilityElementRef memoCaretHolder_;      // guarded by memoLock_
    AccessibilityElementRef memoSuggestion_;       // guarded by memoLock_
    AccessibilityElementRef memoSuggestionHolder_; // guarded by memoLock_
};

} // namespace tavlo
