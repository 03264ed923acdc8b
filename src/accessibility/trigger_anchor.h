#pragma once

#include "accessibility/accessibility_geometry.h"

#include <optional>
#include <string_view>

namespace tavlo {

// Where the picker is placed: a screen rectangle and the strategy that found it. With
// `displayFallback` the rectangle is the focused window's frame or the null rectangle, which tells the
// placement to choose a display itself.
struct TriggerAnchor {
    enum class Source { renderedCaret, characterBounds, markerBounds, currentLine, focusedElement, displayFallback };
    ScreenRect rect = ScreenRect::null();
    Source source = Source::displayFallback;
    friend bool operator==(const TriggerAnchor &, const TriggerAnchor &) = default;
};

[[nodiscard]] std::string_view rawValue(TriggerAnchor::Source source);
[[nodiscard]] std::optional<TriggerAnchor::Source> parseTriggerAnchorSource(std::string_view raw);
// The privacy-safe code written into debug fields ("A1" .. "A6").
[[nodiscard]] std::string_view diagnosticCode(TriggerAnchor::Source source);

} // namespace tavlo
