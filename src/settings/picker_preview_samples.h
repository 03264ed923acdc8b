#pragma once

#include <vector>

#include "catalog/search_result.h"

namespace tavlo {

// What the picker appearance preview shows and how its strip drifts. Plain values, any thread.
struct PickerPreviewSamples {
    enum class Presentation { standard, floating };

    struct Offset {
        double width = 0;
        double height = 0;
        friend bool operator==(const Offset &, const Offset &) = default;
    };

    static constexpr double kPointerWeight = 0.1;
    static constexpr double kStandardStageHeight = 160;
    static constexpr double kFloatingStageHeight = 114;
    static constexpr double kStripWidth = 288;
    static constexpr double kStripDrop = 18;

    // Five fixed emoji (joy, red heart, rolling on the floor, sob, folded hands) as suggestions,
    // each with a fresh id, score 1 and the suggestion tier.
    [[nodiscard]] static std::vector<SearchResult> results();
    // The strip's drift toward the pointer: a tenth of the pointer's distance from the stage's
    // centre, per axis, never longer than 20 points (standard) or 10 (floating).
    [[nodiscard]] static Offset magneticOffset(double pointerX, double pointerY, double stageWidth,
                                               double stageHeight, Presentation presentation);
};

} // namespace tavlo
