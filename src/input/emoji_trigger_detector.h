#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tavlo {

class DebugLog;

// The answer of one detection. An inactive result keeps the trigger character and has empty texts.
struct TriggerDetectionResult {
    bool isActive = false;
    std::string query;            // after the trigger character; may be empty
    std::string triggerCharacter; // the detector's at the time of the call
    std::string fullPattern;      // the whitespace before the trigger (when there is one), trigger, query
    std::string triggerText;      // trigger character + query: what an insertion replaces

    friend bool operator==(const TriggerDetectionResult &, const TriggerDetectionResult &) = default;
};

// Finds a trigger still being typed at the end of a text that ends at the caret: the trigger character
// at the start of a word, followed by letters, marks, digits, "_" and "-" up to the very end. The
// query may start with a letter or digit outside the East Asian scripts, or with "+"/"-" and a digit.
// Only the last 100 characters are examined; a query of more than 30 characters is inactive. An empty
// text is inactive. The expression is compiled once per trigger character. Main thread.
class EmojiTriggerDetector {
public:
    static constexpr std::size_t kDefaultMaxQueryLength = 30;
    static constexpr std::size_t kDefaultMaxScanLength = 100;

    EmojiTriggerDetector(DebugLog &debugLog, std::string triggerCharacter,
                         std::size_t maxQueryLength = kDefaultMaxQueryLength,
                         std::size_t maxScanLength = kDefaultMaxScanLength);
    ~EmojiTriggerDetector();
    EmojiTriggerDetector(const EmojiTriggerDetector &) = delete;
    EmojiTriggerDetector &operator=(const EmojiTriggerDetector &) = delete;

    [[nodiscard]] const std::string &triggerCharacter() const { return triggerCharacter_; }
    void setTriggerCharacter(std::string triggerCharacter);
    [[nodiscard]] std::size_t maxQueryLength() const { return maxQueryLength_; }
    [[nodiscard]] std::size_t maxScanLength() const { return maxScanLength_; }

    [[nodiscard]] TriggerDetectionResult detect(std::string_view text) const;

    // The expression text for a trigger character (its metacharacters escaped).
    [[nodiscard]] static std::string expressionText(std::string_view triggerCharacter);

private:
    struct Compiled;
    [[nodiscard]] TriggerDetectionResult inactive() const;
    [[nodiscard]] const Compiled *compiled() const;

    DebugLog &debugLog_;
    std::string triggerCharacter_;
    std::size_t maxQueryLength_;
    std::size_t maxScanLength_;
    mutable std::unique_ptr<Compiled> compiled_; // for compiled_->trigger only
};

} // namespace tavlo
