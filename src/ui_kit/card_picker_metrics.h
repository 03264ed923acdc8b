#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlo {

// The sizes of the cards of a card picker, laid out by its radio group. Callers pass their own;
// there is no preset. Plain value, any thread.
struct CardPickerMetrics {
    double buttonHeight = 0;
    double cornerRadius = 0;
    double spacing = 0; // visible gap between two neighbouring cards

    friend bool operator==(const CardPickerMetrics &, const CardPickerMetrics &) = default;
};

// The layout and keyboard rules of the radio group behind a card picker. Each card has 4 points of
// padding on its sides and top (and bottom when it has no caption); a caption adds 8 of spacing
// and 16 of text. Pure; any thread.
namespace RadioGroupRules {

inline constexpr double kCardPadding = 4;
inline constexpr double kCaptionSpacing = 8;
inline constexpr double kCaptionHeight = 16;

// 0 before metrics are set; otherwise buttonHeight + 8, plus 20 with captions.
[[nodiscard]] double intrinsicHeight(const std::optional<CardPickerMetrics> &metrics,
                                     bool hasLabel);
// The spacing between buttons that leaves a visible gap of `spacing` between the cards: the
// two 4-point paddings are subtracted, never below 0.
[[nodiscard]] double stackSpacing(const CardPickerMetrics &metrics);

// Where an arrow key moves the choice from `from` by `step` (-1 or +1): clamped to the buttons,
// no wrapping; nothing when it stays put, when there are no buttons, or when the target is
// disabled (a disabled neighbour stops the move; it is never skipped).
[[nodiscard]] std::optional<std::size_t>
moveTarget(std::size_t count, std::size_t from, int step,
           const std::function<bool(std::size_t)> &isEnabled);

// Whether the buttons must be built again: the option identities, any metric or the caption
// setting changed, or there were no metrics yet. A change of selection, enabled state or card
// content alone keeps the buttons (and the keyboard focus).
[[nodiscard]] bool needsRebuild(const std::vector<std::string> &currentIDs,
                                const std::vector<std::string> &newIDs,
                                const std::optional<CardPickerMetrics> &currentMetrics,
                                const CardPickerMetrics &newMetrics, bool currentHasLabel,
                                bool newHasLabel);

// What a card reads to assistive technologies: its label, and ", " with the badge when it has one.
[[nodiscard]] std::string accessibilityLabel(const std::string &label,
                                             const std::optional<std::string> &badge);

} // namespace RadioGroupRules

} // namespace tavlo
