/*
 * Supplies the picker preview with sample results and with the offset that lets its strip follow
 * the pointer. The samples come from a fixed table and are built into full search results on each
 * call, while the offset is pure arithmetic on the pointer position and stage size. The two parts
 * share no state.
 */
#include "settings/picker_preview_samples.h"

#include <cmath>

#include "foundation/uuid.h"

namespace tavlo {

namespace {

struct Sample {
    const char *hexcode;
    const char *unicode;
    const char *label;
    std::vector<std::string> tags;
    const char *shortcode;
    std::int64_t group;
    double version;
    double popularity;
};

} // namespace

std::vector<SearchResult> PickerPreviewSamples::results() {
    // The table is built once, on the first call, and stays in descending popularity, which is
    // also the order of the results. Each call copies from it, so callers may change what they
    // get.
    static const std::vector<Sample> samples{
        {"1F602", "\U0001F602", "Face with Tears of Joy", {"laugh", "joy"}, "joy", 0, 6.0, 1.0},
        {"2764-FE0F", "\u2764\uFE0F", "Red Heart", {"heart", "love"}, "heart", 8, 1.0, 0.98},
        {"1F923", "\U0001F923", "Rolling on the Floor Laughing", {"laugh", "funny"}, "rofl", 0, 3.0, 0.96},
        {"1F62D", "\U0001F62D", "Loudly Crying Face", {"cry", "sad"}, "sob", 0, 6.0, 0.94},
        {"1F64F", "\U0001F64F", "Folded Hands", {"please", "thanks"}, "pray", 1, 6.0, 0.9},
    };
    std::vector<SearchResult> results;
    for (const auto &sample : samples) {
        Emoji emoji(sample.hexcode, sample.unicode, sample.label);
        emoji.tags = sample.tags;
        emoji.shortcodes = {sample.shortcode};
        emoji.group = sample.group;
        emoji.version = sample.version;
        emoji.type = 1;
        emoji.popularityScore = sample.popularity;
        SearchResult result(std::move(emoji), 1.0, SearchTier::suggestion,
                            SearchBand::ofTier(SearchTier::suggestion));
        // A new id per result and per call means that results from two calls never share an
        // identity.
        result.id = makeUuidV4();
        results.push_back(std::move(result));
    }
    return results;
}

PickerPreviewSamples::Offset PickerPreviewSamples::magneticOffset(double pointerX, double pointerY,
                                                                  double stageWidth,
                                                                  double stageHeight,
                                                                  Presentation presentation) {
    // The cap applies to the length of the whole offset, not to each axis.
    const double limit = presentation == Presentation::floating ? 10 : 20;
    Offset offset{kPointerWeight * (pointerX - stageWidth / 2),
                  kPointerWeight * (pointerY - stageHeight / 2)};
    const double length = std::hypot(offset.width, offset.height);
    // Scaling both axes by the same factor keeps the direction. A pointer 300 right of and 400
    // below the centre gives (30, 40), length 50; with limit 20 the result is (12, 16), length 20.
    // At the centre the length is 0, so the division is never reached.
    if (length > limit) {
        offset.width *= limit / length;
        offset.height *= limit / length;
    }
    return offset;
}

} // namespace tavlo
