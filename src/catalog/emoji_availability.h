#pragma once

#include <optional>
#include <string>
#include <unordered_set>

namespace tavlo {

// Which emoji texts the system draws as one colour glyph. An absent set means nothing is known and
// every emoji counts as available; a present set holds exactly the available texts. Plain value.
struct EmojiAvailability {
    std::optional<std::unordered_set<std::string>> supportedStrings;

    [[nodiscard]] bool isAvailable(const std::string &text) const {
        return !supportedStrings || supportedStrings->contains(text);
    }

    friend bool operator==(const EmojiAvailability &, const EmojiAvailability &) = default;
};

} // namespace tavlo
