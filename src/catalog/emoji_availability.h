#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavlo {

// Which emoji texts the system draws as one colour glyph. An absent set means nothing is known and
// every emoji counts as available; a present set holds exactly the available texts. Plain value.
struct EmojiAvailability {
    std::optional<std::unordered_set<std::string>> supportedStrings;

    [[nodiscard]] bool isAvailable(const std::string &text) const {
        return !supportedStrings || supportedStrings->contains(text);
    }

    // The checks that need no layout: exactly one user-perceived character, neither starting nor
    // ending with a zero-width joiner.
    [[nodiscard]] static bool passesTextChecks(std::string_view text);

    friend bool operator==(const EmojiAvailability &, const EmojiAvailability &) = default;
};

// Measures a list of texts off the main thread and hands the result back on the main thread.
using EmojiAvailabilityMeasuringStep = std::function<void(
    std::vector<std::string> strings, std::function<void(EmojiAvailability)> completion)>;

// Lays one text out with the colour emoji font and tells whether it comes out as one colour glyph.
// The system implementation uses the toolkit's glyph runs. Any thread: workers call it at once.
class EmojiGlyphProbing {
public:
    virtual ~EmojiGlyphProbing() = default;
    [[nodiscard]] virtual bool rendersAsSingleColorGlyph(std::string_view text) const = 0;
    // Names the emoji font files and their modification times, so a stored answer is reused only
    // for the same fonts; empty when the fonts cannot be identified (nothing is then stored).
    [[nodiscard]] virtual std::string fontFingerprint() const = 0;
};

} // namespace tavlo
