/*
 * Decides whether a text ends in a trigger that is still being typed, by running one ICU regular
 * expression over its last grapheme clusters. expressionText() assembles the expression from a
 * boundary, the escaped trigger and a query group; compiled() caches the result until the trigger
 * character changes. detect() cuts the window, matches it and turns each failure into an inactive
 * result.
 */
#include "input/emoji_trigger_detector.h"

#include "debug_log/debug_log.h"
#include "foundation/text.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <vector>

namespace tavlo {

struct EmojiTriggerDetector::Compiled {
    std::string trigger;
    std::unique_ptr<icu::RegexPattern> pattern; // null when the expression did not compile
};

namespace {

// The trigger stands at the start, after whitespace (which joins the match), or after a character that
// is no word character; variation selectors and the keycap mark do not count as word characters, so
// a trigger right after an emoji works.
constexpr std::string_view kLeadingBoundary =
    R"((?:^|[\s\n\t]|(?<![[\p{L}\p{M}\p{N}_]--[\x{FE0E}\x{FE0F}\x{20E3}]])))";
// Opens two groups and closes one; kQueryRest closes the other and makes the whole query optional.
// So ":" alone is active with an empty query and ":+1" matches, but ":+" does not.
constexpr std::string_view kQueryStart =
    R"((?:(?:[[\p{L}\p{N}]--[\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}]]|[+\-][0-9]))";
constexpr std::string_view kQueryRest =
    R"([[\p{L}\p{M}\p{N}_\-]--[\x{FE0E}\x{FE0F}\x{20E3})"
    R"(\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul})"
    R"(]])"
    R"(*)?)";

// Letters and digits stay bare because a backslash would give some of them a meaning, as in \d.
// Bytes from 0x80 up are copied as they are, which keeps multi-byte UTF-8 characters whole.
[[nodiscard]] std::string escapedTrigger(std::string_view trigger) {
    std::string out;
    for (const char c : trigger) {
        const auto byte = static_cast<unsigned char>(c);
        const bool isAsciiPunctuation = byte < 0x80 && byte > 0x20 && !(c >= '0' && c <= '9') &&
                                        !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z');
        if (isAsciiPunctuation) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

[[nodiscard]] std::string toUtf8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

EmojiTriggerDetector::EmojiTriggerDetector(DebugLog &debugLog, std::string triggerCharacter,
                                           std::size_t maxQueryLength, std::size_t maxScanLength)
    : debugLog_(debugLog), triggerCharacter_(std::move(triggerCharacter)),
      maxQueryLength_(maxQueryLength), maxScanLength_(maxScanLength) {}

EmojiTriggerDetector::~EmojiTriggerDetector() = default;

void EmojiTriggerDetector::setTriggerCharacter(std::string triggerCharacter) {
    triggerCharacter_ = std::move(triggerCharacter);
}

std::string EmojiTriggerDetector::expressionText(std::string_view triggerCharacter) {
    std::string expression(kLeadingBoundary);
    expression += escapedTrigger(triggerCharacter);
    expression += "(";
    expression += kQueryStart;
    expression += kQueryRest;
    // \z accepts only the very end of the text, where $ would also match before a final line
    // break.
    expression += R"()\z)";
    return expression;
}

const EmojiTriggerDetector::Compiled *EmojiTriggerDetector::compiled() const {
    if (compiled_ && compiled_->trigger == triggerCharacter_) {
        return compiled_.get();
    }
    auto fresh = std::make_unique<Compiled>();
    fresh->trigger = triggerCharacter_;
    const auto expression = expressionText(triggerCharacter_);
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    fresh->pattern.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(expression), 0,
                                                    parseError, status));
    if (U_FAILURE(status)) {
        fresh->pattern.reset();
        debugLog_.record("trigger.patternInvalid", DebugEvent::Level::error,
                         {{"pattern", expression}, {"error", u_errorName(status)}});
    }
    // A failed compile is cached too, with a null pattern, so the error is logged once per trigger
    // change and not on each call.
    compiled_ = std::move(fresh);
    return compiled_.get();
}

TriggerDetectionResult EmojiTriggerDetector::inactive() const {
    TriggerDetectionResult result;
    result.triggerCharacter = triggerCharacter_;
    return result;
}

TriggerDetectionResult EmojiTriggerDetector::detect(std::string_view text) const {
    if (text.empty()) {
        return inactive();
    }
    std::string window(text);
    const auto clusters = graphemeClusters(text);
    // With 130 clusters and a limit of 100 the window begins at index 30. The cut counts as a text
    // start for ^, but with the default limits a one-character trigger there would have a
    // 99-cluster query, which is too long.
    if (clusters.size() > maxScanLength_) {
        window = joinedClusters(clusters, clusters.size() - maxScanLength_, clusters.size());
    }
    const auto *compiledExpression = compiled();
    if (compiledExpression->pattern == nullptr) {
        return inactive();
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto subject = icu::UnicodeString::fromUTF8(window);
    // The matcher refers to subject without copying it, so subject has to outlive it.
    const std::unique_ptr<icu::RegexMatcher> matcher(compiledExpression->pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) {
        return inactive();
    }
    // For "hi :smi" the match is " :smi", with the joined space, and group 1 is "smi".
    const auto fullPattern = toUtf8(matcher->group(status));
    const auto queryStart = matcher->start(1, status);
    std::string query;
    if (U_SUCCESS(status) && queryStart >= 0) {
        query = toUtf8(matcher->group(1, status));
    }
    // Length counts grapheme clusters: with the default limit, 30 pass and 31 do not.
    if (U_FAILURE(status) || graphemeCount(query) > maxQueryLength_) {
        return inactive();
    }
    TriggerDetectionResult result;
    result.isActive = true;
    result.query = query;
    result.triggerCharacter = triggerCharacter_;
    result.fullPattern = fullPattern;
    result.triggerText = triggerCharacter_ + query;
    return result;
}

} // namespace tavlo
