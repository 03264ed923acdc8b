#pragma once

#include <set>
#include <string>
#include <vector>

namespace tavlo {

// Which cells of a freshly shown strip play their entrance: only the first appearance of a cell of
// one of the strip's first five emoji at the moment it came on screen. A cell created again for the
// same emoji (a changed query lists it anew) and every other emoji's cell just appear. One per
// strip showing; the claimed set only grows. Main thread.
class EmojiCellRevealTracker {
public:
    static constexpr std::size_t kInitialCount = 5;
    static constexpr double kCascadeStepSeconds = 0.024;

    // `emojiIDs` in suggestion order; only the first five count.
    explicit EmojiCellRevealTracker(const std::vector<std::string> &emojiIDs);

    // A cell of `emojiID` came on screen: answers whether it plays the entrance (never with
    // reduced motion, though the claim is recorded all the same).
    [[nodiscard]] bool claim(const std::string &emojiID, bool reduceMotion);

    [[nodiscard]] const std::set<std::string> &initialEmojiIDs() const { return initial_; }
    [[nodiscard]] const std::set<std::string> &claimedEmojiIDs() const { return claimed_; }

private:
    std::set<std::string> initial_;
    std::set<std::string> claimed_;
};

} // namespace tavlo
