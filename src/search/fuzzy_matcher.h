#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/emoji.h"
#include "search/fuzzy_match_reason.h"
#include "search/keyboard_proximity.h"
#include "search_text/prepared_query.h"

namespace tavlo {

// Decides whether a query meets one emoji by any of its names, tags or shortcodes (English and the
// active secondary languages), and how well. Rules, the first that holds per term:
//   exact 1.0, prefix 0.95, exact ignoring separators 0.9, prefix ignoring separators 0.85,
//   then (when edits are allowed) a typo match scored 0.8 - cost/500 + 0.1,
// each times the term's weight (shortcodes 0.95, everything else 1.0). Separators are "_", "-", " "
// and ".". Typos are insertions, deletions, substitutions and swaps of neighbours; a query of 3 to
// 5 characters may hold one, from 6 characters two, a query that repeats the term's ending (held
// keys: yesss, lolol) two. A substitution between neighbouring keys costs 100, between distant keys
// 150, and the total may not pass 150 for one allowed edit or 250 for two.
//
// An empty query, or one made of separators only, matches nothing. Values; any thread.
//
//   FuzzyMatcher matcher;
//   const auto query = FuzzyMatcher::PreparedText("hapy");
//   const auto match = matcher.bestMatch(query, FuzzyMatcher::prepare(happyEmoji), true);
//   // match->score == 0.7 when "happy" is a name of the emoji: one missing letter.
class FuzzyMatcher {
public:
    using Field = FuzzyMatchField;
    using Rule = FuzzyMatchRule;
    using TypoEvidence = FuzzyTypoEvidence;
    using Reason = FuzzyMatchReason;

    struct Config {
        int maxEditDistance = 2;
        bool stripSeparators = true;
    };

    // The parts of a prepared text the comparisons read, owned elsewhere (a `PreparedText`, or the
    // typo catalogue's shared pools).
    struct TextView {
        std::string_view text;
        std::string_view normalized;
        std::string_view stripped;
        std::u32string_view normalizedCharacters;
        std::u32string_view strippedCharacters;
        int normalizedLength = 0;
        int strippedLength = 0;
        bool isSingleByte = true;
        std::uint64_t normalizedMask = 0;
        std::uint64_t strippedMask = 0;
        int normalizedBeyondAscii = 0;
        int strippedBeyondAscii = 0;
    };

    // A query or term ready for comparison: its search key, the key without separators, their
    // character counts, and whether every character is one ASCII byte (then comparisons run on
    // bytes).
    struct PreparedText {
        explicit PreparedText(std::string_view text);
        // From a query already folded where the search began.
        explicit PreparedText(const PreparedQuery &query);

        std::string text;
        std::string normalized;
        std::string stripped;
        int normalizedLength = 0;
        int strippedLength = 0;
        bool isSingleByte = true;

        // Characters as numbers, filled only for texts that are not single-byte: a character of one
        // scalar is that scalar, a longer cluster an interned number above the Unicode range.
        std::u32string normalizedCharacters;
        std::u32string strippedCharacters;
        // Hashed sets of the characters present, to rule out edit matches before any programme
        // runs.
        std::uint64_t normalizedMask = 0;
        std::uint64_t strippedMask = 0;
        // Characters beyond ASCII, each of which needs an edit against a pure-ASCII text.
        int normalizedBeyondAscii = 0;
        int strippedBeyondAscii = 0;

        [[nodiscard]] TextView view() const;
    };

    struct PreparedTerm {
        PreparedText text;
        Field field = Field::name;
        double weight = 1.0;
    };

    struct PreparedEmoji {
        // Points into the catalog's emoji list, which outlives its prepared catalogue; never null.
        const Emoji *emoji = nullptr;
        std::vector<PreparedTerm> terms;
    };

    struct EmojiMatch {
        double score = 0;
        std::string term; // the matched term's text as prepared (colons of shortcodes removed)
        Reason reason;
        friend bool operator==(const EmojiMatch &, const EmojiMatch &) = default;
    };

    static constexpr double kShortcodeWeight = 0.95;
    static constexpr std::string_view separators = "_- .";

    // The default configuration (2 edits at most, separators stripped) on the built-in QWERTY
    // layout.
    FuzzyMatcher();
    FuzzyMatcher(Config config, std::shared_ptr<const KeyboardProximity> keyboard);

    [[nodiscard]] const Config &config() const { return config_; }
    [[nodiscard]] const std::shared_ptr<const KeyboardProximity> &keyboard() const {
        return keyboard_;
    }

    // English label (kept even when empty), tags, shortcodes without colons; then per secondary
    // language its label when not empty, tags and shortcodes as given. The order decides ties.
    [[nodiscard]] static PreparedEmoji prepare(const Emoji &emoji);
    // `Entry` is a secondary-language vocabulary entry with `label`, `tags` and `shortcodes`.
    template <class Entry>
    [[nodiscard]] static PreparedEmoji prepare(const Emoji &emoji,
                                               std::span<const Entry> localizedEntries) {
        auto prepared = prepare(emoji);
        for (const auto &entry : localizedEntries) {
            appendLocalizedTerms(prepared, entry.label, entry.tags, entry.shortcodes);
        }
        return prepared;
    }
    static void appendLocalizedTerms(PreparedEmoji &prepared, const std::string &label,
                                     std::span<const std::string> tags,
                                     std::span<const std::string> shortcodes);

    [[nodiscard]] static std::string strippingSeparators(std::string_view text);
    // User-perceived characters, as numbers: a single scalar is itself, a longer cluster an
    // interned number above the Unicode range. Any thread.
    [[nodiscard]] static std::u32string characterIDs(std::string_view text);
    [[nodiscard]] static std::size_t characterCount(std::string_view text);

    // The best-scoring term's match; of equal scores the earlier term.
    [[nodiscard]] std::optional<EmojiMatch>
    bestMatch(const PreparedText &query, const PreparedEmoji &emoji, bool allowingEdits) const;
    // One term's match: its first rule that holds, scored with the term's weight.
    [[nodiscard]] std::optional<EmojiMatch>
    termMatch(const PreparedText &query, const PreparedTerm &term, bool allowingEdits) const;
    [[nodiscard]] std::optional<EmojiMatch> termMatch(const TextView &query, const TextView &term,
                                                      Field field, double weight,
                                                      bool allowingEdits) const;
    // Whether any term meets the query by an exact, prefix or separator-insensitive rule; stops at
    // the first that does.
    [[nodiscard]] bool matchesWithoutEdits(const PreparedText &query,
                                           const PreparedEmoji &emoji) const;

    struct EditMatch {
        int edits = 0;
        int cost = 0;
        double score = 0;
    };
    [[nodiscard]] std::optional<EditMatch>
    editMatch(const PreparedText &query, const PreparedText &term, bool ignoringSeparators) const;
    [[nodiscard]] std::optional<EditMatch> editMatch(const TextView &query, const TextView &term,
                                                     bool ignoringSeparators) const;

    // Optimal-string-alignment distance (adjacent swaps cost one edit), or none above `bound`.
    [[nodiscard]] static std::optional<int> boundedEditDistance(std::u32string_view a,
                                                                std::u32string_view b, int bound);
    // Whether `query` reads as `term` typed with a held key: one or two extra characters repeating
    // what was just typed, or the term's last two characters once more.
    [[nodiscard]] static bool isElongation(std::u32string_view query, std::u32string_view term);
    // Keyboard-weighted alignment cost in hundredths of an edit, or none above 250.
    [[nodiscard]] std::optional<int> typoCost(std::u32string_view query,
                                              std::u32string_view term) const;

private:
    struct RuleOutcome {
        Rule rule;
        double score = 0;
        std::optional<int> cost;
    };
    [[nodiscard]] std::optional<RuleOutcome> firstRule(const TextView &query, const TextView &term,
                                                       bool allowingEdits) const;

    Config config_;
    std::shared_ptr<const KeyboardProximity> keyboard_;
};

} // namespace tavlo
