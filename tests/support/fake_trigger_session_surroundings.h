#pragma once

#include <string>
#include <vector>

#include "accessibility/cursor_position_observer.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"

namespace tavlo {

// What a trigger session talks to besides the picker and the keyboard: a caret observer, an anchor
// resolver that always finds the caret, and a provider whose focused element the test sets. Main
// thread of the test.
class FakeCursorObserver final : public CursorPositionObserving {
public:
    void setDelegate(CursorPositionObserverDelegate *newDelegate) override {
        current = newDelegate;
    }
    [[nodiscard]] CursorPositionObserverDelegate *delegate() const override { return current; }
    void start() override {}
    void observe(std::int32_t, const AccessibilityElementRef &) override {}
    void removeObservation() override {}
    void stop() override { ++stopCount; }
    CursorPositionObserverDelegate *current = nullptr;
    int stopCount = 0;
};

class FakeAnchorResolver final : public TriggerAnchorResolving {
public:
    TriggerAnchor resolve(std::int32_t, const AccessibilityElementRef &,
                          std::string_view triggerText) override {
        triggerTexts.emplace_back(triggerText);
        return TriggerAnchor{source == TriggerAnchor::Source::characterBounds
                                 ? ScreenRect{100, 200, 2, 16}
                                 : ScreenRect{40, 190, 500, 30},
                             source};
    }
    std::optional<Estimate> accessibilityAnchor(const AccessibilityElementRef &) override {
        return std::nullopt;
    }
    std::vector<std::string> triggerTexts;
    TriggerAnchor::Source source = TriggerAnchor::Source::characterBounds; // what it finds next
};

class FakeFocusedElementProvider final : public FocusedElementProviding {
public:
    AccessibilityElementRef focusedElement() override { return focused; }
    FocusedElementLookupResult copyFocusedElement(const AccessibilityElement &) override {
        if (!focused) {
            return makeUnexpected(kAXErrorNoValue);
        }
        return focused;
    }
    AccessibilityElementRef resolvedElement(const AccessibilityElementRef &element) override {
        return element;
    }
    AccessibilityElementRef focused;
};

} // namespace tavlo
