#pragma once

#include "accessibility/accessibility_element.h"
#include "accessibility/trigger_anchor.h"
#include "foundation/clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

class DebugLog;

// Finds the caret rectangle the picker is placed at. Main thread.
class TriggerAnchorResolving {
public:
    virtual ~TriggerAnchorResolving() = default;
    // Always answers; records one "anchor.resolve" event. `triggerText` is the trigger character and
    // query as typed (UTF-8).
    [[nodiscard]] virtual TriggerAnchor resolve(std::int32_t processIdentifier, const AccessibilityElementRef &element,
                                                std::string_view triggerText) = 0;
    // The accessibility strategies alone, with an empty trigger text: no rendered caret, no fallback,
    // no event.
    struct Estimate {
        ScreenRect rect;
        TriggerAnchor::Source source;
    };
    [[nodiscard]] virtual std::optional<Estimate> accessibilityAnchor(const AccessibilityElementRef &element) = 0;
};

// Tries the rendered caret of a recognised web editor, the bounds of the trigger text, the selected
// text-marker bounds, the caret's line, the element frame and finally the focused window, each
// candidate passing fixed rejection tests. Character and line boxes too thin for text are no
// anchor; geometry that applications are known to report wrongly is corrected first (see
// reported_text_geometry.h). Main thread.
class TriggerAnchorResolver final : public TriggerAnchorResolving {
public:
    using FocusedWindowFrame = std::function<std::optional<ScreenRect>(std::int32_t processIdentifier)>;
    using DisplayBounds = std::function<std::vector<ScreenRect>()>;

    TriggerAnchorResolver(FocusedWindowFrame focusedWindowFrame, DisplayBounds displayBounds, const Clock &clock,
                          DebugLog &debugLog);

    [[nodiscard]] TriggerAnchor resolve(std::int32_t processIdentifier, const AccessibilityElementRef &element,
                                        std::string_view triggerText) override;
    [[nodiscard]] std::optional<Estimate> accessibilityAnchor(const AccessibilityElementRef &element) override;

    // The first failing test's reason ("not finite", "empty", "taller than 300", "all zero",
    // "off screen", "outside element", "is the element"), none when the rectangle is usable.
    [[nodiscard]] std::optional<std::string> rejectionReason(const ScreenRect &rect,
                                                             const std::optional<ScreenRect> &elementFrame) const;
    [[nodiscard]] std::optional<std::string> fallbackRejectionReason(const ScreenRect &frame) const;
    [[nodiscard]] bool isOnScreen(const ScreenRect &rect) const;

private:
    [[nodiscard]] std::optional<Estimate> accessibilityStrategies(const AccessibilityElement &element,
                                                                  const std::optional<CaretLocation> &caret,
                                                                  std::u16string_view triggerText,
                                                                  const std::optional<ScreenRect> &elementFrame) const;
    [[nodiscard]] std::optional<Estimate> characterAnchor(const AccessibilityElement &element, const CaretLocation &caret,
                                                          std::u16string_view triggerText,
                                                          const std::optional<ScreenRect> &elementFrame) const;
    [[nodiscard]] std::optional<Estimate> lineAnchor(const AccessibilityElement &element, const CaretLocation &caret,
                                                     const std::optional<ScreenRect> &elementFrame) const;
    // The box of the text's line holding `index`, as the element reports it.
    [[nodiscard]] std::optional<ScreenRect> lineBox(const AccessibilityElement &element,
                                                    std::int64_t index) const;
    // The character's box moved to its own line when the element reports every line at the first
    // one's y.
    [[nodiscard]] Estimate onItsOwnLine(const AccessibilityElement &element, std::int64_t index,
                                        const Estimate &estimate,
                                        const std::optional<ScreenRect> &elementFrame) const;
    // `rect` moved to where the element's content is drawn in its `window`, for a document whose
    // top level leaves a bar of its window out.
    [[nodiscard]] ScreenRect drawnPosition(const AccessibilityElement &element,
                                           const std::optional<ScreenRect> &elementFrame,
                                           const std::optional<ScreenRect> &window,
                                           const ScreenRect &rect) const;
    [[nodiscard]] static bool listsChild(const AccessibilityElement &parent,
                                         const AccessibilityElementRef &child);
    void record(const TriggerAnchor &anchor, const std::optional<ScreenRect> &elementFrame,
                const std::optional<CaretLocation> &caret, double milliseconds);

    FocusedWindowFrame focusedWindowFrame_;
    DisplayBounds displayBounds_;
    const Clock &clock_;
    DebugLog &debugLog_;
    std::vector<ScreenRect> displays_; // read once per resolution
};

} // namespace tavlo
