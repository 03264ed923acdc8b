#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalog/emoji.h"
#include "catalog/language_stems.h"
#include "catalog/search_language_vocabulary.h"
#include "catalog/search_language_word_forms.h"
#include "catalog/search_overrides.h"
#include "foundation/signal.h"
#include "search_text/joined_word_search.h"
#include "search_text/match_verdict.h"
#include "search_text/prepared_query.h"

namespace tavlo {

class DebugLog;
class Executor;
class MainQueue;

// The index of every emoji's searchable words: English labels, tags, shortcodes and keywords of
// the catalog, the words of up to two secondary languages, curated overrides, popularity and the
// words of each subgroup name. Every query of the search engine runs against it.
//
// Main thread. Only the secondary-language build leaves it, working on shared immutable snapshots;
// its result is applied on the main thread only when no newer activation started meanwhile.
class SearchVocabulary {
public:
    using LanguageReader =
        std::function<std::optional<SearchLanguageVocabulary>(const std::string &code)>;
    using LanguageOverridesReader = std::function<SearchOverrides(const std::string &code)>;
    // The text of a language's word-form table, when one was shipped.
    using WordFormsReader = std::function<std::optional<std::string>(const std::string &code)>;
    using EntryMap = decltype(SearchLanguageVocabulary::entries);

    // What construction consumes; `load` reads it from the resource directory.
    struct Sources {
        std::vector<Emoji> emojis;
        // Emoji text -> keywords, in file order.
        std::vector<std::pair<std::string, std::vector<std::string>>> keywords;
        std::vector<std::string> popularEmojis; // most popular first
        std::map<std::int64_t, std::string> subgroupNames;
        SearchOverrides overrides;
        LanguageReader languageVocabulary;
        LanguageOverridesReader languageOverrides;
        WordFormsReader languageWordForms;
        std::shared_ptr<SearchLanguageWordForms> wordForms;
        // The secondary languages active from the start (sanitized codes): construction activates
        // them and makes the run-together-word search once, with them.
        std::vector<std::string> languages;

        // Missing or damaged files give empty values and record "data.<what>Missing" or
        // "data.<what>Unreadable"; construction always goes on.
        [[nodiscard]] static Sources
        load(const std::optional<std::filesystem::path> &resourceDirectory, DebugLog &log,
             SearchLanguageWordForms::LemmatizerFactory lemmatizerFactory = {});
    };

    // Which indexes a lookup searches.
    class Scope {
    public:
        enum class Kind { all, english, language };
        [[nodiscard]] static Scope all() { return Scope(Kind::all, {}); }
        [[nodiscard]] static Scope english() { return Scope(Kind::english, {}); }
        [[nodiscard]] static Scope language(std::string code) {
            return Scope(Kind::language, std::move(code));
        }
        [[nodiscard]] Kind kind() const { return kind_; }
        [[nodiscard]] const std::string &code() const { return code_; } // for Kind::language
        friend bool operator==(const Scope &, const Scope &) = default;

    private:
        Scope(Kind kind, std::string code) : kind_(kind), code_(std::move(code)) {}
        Kind kind_;
        std::string code_;
    };

    // Lists of texts back to back in one byte pool: the texts of list n are numbered
    // `range(n).first` up to (not including) `range(n).second`. Lists are only added at the end.
    struct TextLists {
        std::string texts;
        std::vector<std::uint32_t> textEnds;   // per text
        std::vector<std::uint32_t> firstTexts; // per list; one past the last at the end

        void addText(std::string_view text) {
            if (firstTexts.empty()) {
                firstTexts.push_back(0);
            }
            texts += text;
            textEnds.push_back(static_cast<std::uint32_t>(texts.size()));
        }
        // Ends the list the texts added since the last one make; answers its number.
        std::uint32_t closeList() {
            if (firstTexts.empty()) {
                firstTexts.push_back(0);
            }
            firstTexts.push_back(static_cast<std::uint32_t>(textEnds.size()));
            return static_cast<std::uint32_t>(firstTexts.size() - 2);
        }
        [[nodiscard]] std::uint32_t listCount() const {
            return firstTexts.empty() ? 0 : static_cast<std::uint32_t>(firstTexts.size() - 1);
        }
        [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> range(std::uint32_t list) const {
            return {firstTexts[list], firstTexts[list + 1]};
        }
        [[nodiscard]] std::string_view text(std::uint32_t number) const {
            const auto begin = number == 0 ? 0 : textEnds[number - 1];
            return std::string_view(texts).substr(begin, textEnds[number] - begin);
        }
        [[nodiscard]] bool empty() const { return textEnds.empty(); }
    };

    // Distinct search keys in byte order, back to back in one pool, each with the emoji positions
    // that carry it. Lookups go by term number, or by key through a binary search. Immutable once
    // packed; a copy is self-contained.
    struct TermTable {
        std::string keys;
        std::vector<std::uint32_t> keyEnds;   // per term
        std::vector<std::uint32_t> emojiEnds; // per term, into `emojis`
        std::vector<std::uint32_t> emojis;

        // Key -> emoji positions (or the one position of a shortcode), in any order.
        template <class Map> [[nodiscard]] static TermTable packed(const Map &byKey);
        [[nodiscard]] std::uint32_t size() const {
            return static_cast<std::uint32_t>(keyEnds.size());
        }
        [[nodiscard]] std::string_view key(std::uint32_t term) const {
            const auto begin = term == 0 ? 0 : keyEnds[term - 1];
            return std::string_view(keys).substr(begin, keyEnds[term] - begin);
        }
        [[nodiscard]] std::span<const std::uint32_t> emojisOf(std::uint32_t term) const {
            const auto begin = term == 0 ? 0 : emojiEnds[term - 1];
            return std::span<const std::uint32_t>(emojis).subspan(begin, emojiEnds[term] - begin);
        }
        [[nodiscard]] std::optional<std::uint32_t> find(std::string_view key) const;
        friend bool operator==(const TermTable &, const TermTable &) = default;
    };

    // The tables of one language (English has no code). Emoji are referred to by their position
    // in `emojis()`. Immutable once built, shared between the vocabulary and language builds.
    struct VocabularyIndex {
        using SpellingsByHexcode = std::unordered_map<std::string, std::vector<std::string>>;
        using Spellings = std::unordered_map<std::string, SpellingsByHexcode>;
        // A term as the word-start tables list it: its number in the index's term table.
        struct ListedTerm {
            std::uint32_t term = 0;
            // The one and two bytes that follow the list's scalar anywhere in the key, hashed to
            // bits: a form whose next bytes' bits are not all here is not in the key, which is
            // told without reading the key.
            std::uint32_t followers = 0;
        };
        using WordStartTable = std::unordered_map<char32_t, std::vector<ListedTerm>>;
        // The terms whose spellings differ from their key, by term number, sorted, each pointing
        // into the index's own spelling table (rebuilt with the lookup tables).
        using SpelledTerms = std::vector<std::pair<std::uint32_t, const SpellingsByHexcode *>>;

        explicit VocabularyIndex(std::optional<std::string> languageCode = std::nullopt);
        VocabularyIndex(const VocabularyIndex &) = delete;
        VocabularyIndex &operator=(const VocabularyIndex &) = delete;

        std::optional<std::string> language;
        // Filled by `add` and packed into `tags` and `shortcodes` by `buildLookupTables`, which
        // empties them.
        std::unordered_map<std::string, std::vector<std::uint32_t>> pendingTags;
        std::unordered_map<std::string, std::uint32_t> pendingShortcodes;
        TermTable tags;
        TermTable shortcodes;               // one position per term: the last emoji that has it
        std::vector<std::string> labelKeys; // one per emoji; "" when none
        std::vector<std::string> labels;    // as written; empty for English
        Spellings shortcodeSpellings;       // key -> hexcode -> spellings differing from the key
        Spellings tagSpellings;
        std::shared_ptr<const SearchOverrides> overrides;
        std::unordered_map<std::string, std::string> expansionsByForm;
        // Per emoji position (one list each), its tags and then its shortcodes as indexed
        // (overrides applied), as written. Empty for English.
        TextLists entryTexts;
        std::vector<std::uint32_t> entryTagCounts; // per position
        WordStartTable shortcodesByWordStart;
        WordStartTable tagsByWordStart;
        SpelledTerms spelledShortcodes;
        SpelledTerms spelledTags;
        std::unordered_map<char32_t, std::vector<std::uint32_t>> labelsByWordStart;
        // Beside each listed label, as `ListedTerm::followers`.
        std::unordered_map<char32_t, std::vector<std::uint32_t>> labelFollowersByWordStart;
        std::unordered_map<std::string, std::set<std::string>> termsByPattern;

        void add(const std::vector<std::string> &tags, const std::vector<std::string> &shortcodes,
                 std::uint32_t position, const Emoji &emoji);
        void buildLookupTables();
        // Files the next position's tags and shortcodes (after `add`).
        void addEntry(const std::vector<std::string> &tags,
                      const std::vector<std::string> &shortcodes);
        // The entry of an emoji position as indexed: its label, tags and shortcodes; empty for a
        // position without one.
        [[nodiscard]] SearchLanguageVocabulary::Entry entryAt(std::uint32_t position) const;
        // A copy with lookup tables of its own, allocated by the calling thread.
        [[nodiscard]] std::shared_ptr<const VocabularyIndex> copied() const;

    private:
        void buildWordStartTables();
    };

    // The keywords of each emoji position as indexed (lower case, in file order), back to back in
    // one byte pool; records that share a hexcode share one list. Immutable once packed.
    struct KeywordLists {
        static constexpr auto kNone = std::numeric_limits<std::uint32_t>::max();
        TextLists lists;
        std::vector<std::uint32_t> listOf; // per emoji position; kNone without keywords

        // Every position whose hexcode `byHexcode` lists gets that list.
        [[nodiscard]] static KeywordLists
        packed(const std::vector<Emoji> &emojis,
               const std::unordered_map<std::string, std::vector<std::string>> &byHexcode);
        [[nodiscard]] std::vector<std::string> of(std::uint32_t position) const;
        [[nodiscard]] bool empty() const { return lists.empty(); }
    };

    struct LanguageExpansion {
        std::string expansion;
        std::string language;
        friend bool operator==(const LanguageExpansion &, const LanguageExpansion &) = default;
    };

    SearchVocabulary(Sources sources, DebugLog &log, MainQueue &mainQueue, Executor &background);
    SearchVocabulary(const SearchVocabulary &) = delete;
    SearchVocabulary &operator=(const SearchVocabulary &) = delete;
    ~SearchVocabulary();

    // The catalog after filtering, in file order, with popularity and override tags applied.
    // Never changes after construction, so pointers into it (as in match verdicts) stay valid.
    [[nodiscard]] const std::vector<Emoji> &emojis() const { return *emojis_; }
    // The same list, for work on other threads.
    [[nodiscard]] std::shared_ptr<const std::vector<Emoji>> sharedEmojis() const { return emojis_; }
    [[nodiscard]] const Emoji *emojiForHexcode(std::string_view hexcode) const;
    [[nodiscard]] const VocabularyIndex &english() const { return *english_; }
    [[nodiscard]] const std::vector<std::shared_ptr<const VocabularyIndex>> &languages() const {
        return languages_;
    }
    // Grows by one with every applied language activation; readers compare it to notice changes.
    [[nodiscard]] std::int64_t languagesVersion() const { return languagesVersion_; }
    // Told after every applied activation, so that readers can prepare for the new state at once.
    [[nodiscard]] Connection observeLanguages(std::function<void()> observer) const {
        return languagesApplied_.connect(std::move(observer));
    }
    [[nodiscard]] std::int64_t languageRequest() const { return languageRequest_; }
    // Whether an activation is still being built; readers that prepare for the languages wait for
    // the next applied one rather than prepare twice.
    [[nodiscard]] bool isActivatingLanguages() const { return pendingActivations_ > 0; }
    [[nodiscard]] SearchLanguageWordForms &wordForms() const { return *wordForms_; }
    [[nodiscard]] const SearchOverrides &overrides() const { return *overrides_; }
    [[nodiscard]] const std::unordered_map<std::string, double> &popularityMap() const {
        return popularityMap_;
    }
    [[nodiscard]] const std::map<std::int64_t, std::set<std::string>> &subgroupWords() const {
        return subgroupWords_;
    }
    [[nodiscard]] const KeywordLists &keywordLists() const { return *keywordLists_; }
    // The keywords of the emoji with this hexcode; none for an unknown one.
    [[nodiscard]] std::vector<std::string> keywordsFor(std::string_view hexcode) const;
    [[nodiscard]] const JoinedWordSearch &joinedWordSearch() const { return *joinedWordSearch_; }

    // Replaces the secondary languages (codes already sanitized: known, unique, at most two).
    // Indexes of languages that stay active are reused. `completion` runs on the main thread once
    // this request has been applied, or dropped for a newer one or because the background's work
    // was stopped (a quit): a stopped build applies nothing.
    void activateLanguages(std::vector<std::string> codes, std::function<void()> completion = {});
    [[nodiscard]] std::vector<std::string> activeLanguageCodes() const;
    // 0 for English or an inactive code; with two languages the first has 2, the second 1.
    [[nodiscard]] std::int64_t languagePrecedence(const std::optional<std::string> &code) const;

    // At most one verdict per emoji, ordered by tier, catalog order, then id. Nothing for a query
    // whose search key is empty.
    [[nodiscard]] std::vector<MatchVerdict> matches(const PreparedQuery &query, bool wholeWords,
                                                    const Scope &scope) const;
    [[nodiscard]] std::vector<MatchVerdict> matches(std::string_view query, bool wholeWords,
                                                    const Scope &scope) const;
    // One expansion per active language that has one, in activation order.
    [[nodiscard]] std::vector<LanguageExpansion> languageExpansions(const PreparedQuery &query,
                                                                    bool completing) const;
    [[nodiscard]] std::vector<LanguageExpansion> languageExpansions(std::string_view query,
                                                                    bool completing) const;
    [[nodiscard]] std::optional<std::string> wordFormExpansion(std::string_view query,
                                                               const VocabularyIndex &index) const;
    [[nodiscard]] std::optional<std::string> wordFormExpansion(const PreparedQuery &query,
                                                               const VocabularyIndex &index) const;
    // Verdicts for a run-together query, in the segmenter's order; none for a repeated unit.
    [[nodiscard]] std::vector<MatchVerdict> joinedWordMatches(std::string_view query) const;
    [[nodiscard]] std::vector<MatchVerdict> joinedWordMatches(const PreparedQuery &query) const;

    // Table helpers, public for the language settings and for tests.
    [[nodiscard]] bool isSubgroupWord(std::string_view tagKey, const Emoji &emoji) const;
    [[nodiscard]] static bool countsAsExactTag(std::string_view tagKey, const Emoji &emoji);
    [[nodiscard]] static bool isLetterTag(std::string_view tagKey, const Emoji &emoji);
    [[nodiscard]] static bool startsWithCJK(std::string_view text);
    // Word form -> expansion for a language with base forms; ambiguous forms are dropped and
    // recorded as "data.expansionFormAmbiguous".
    [[nodiscard]] std::unordered_map<std::string, std::string>
    expansionsByForm(const SearchOverrides &overrides, const std::string &code) const;
    // The same table from any base-form source, with how many forms were dropped as ambiguous; any
    // thread.
    using BaseFormOf = std::function<std::optional<std::string>(const std::string &)>;
    [[nodiscard]] static std::pair<std::unordered_map<std::string, std::string>, std::size_t>
    expansionTable(const SearchOverrides &overrides, const BaseFormOf &baseOf);
    // The one-word terms of a language's vocabulary (labels and tags, in lower case with their
    // accents, as the dictionary knows them), each with how many emoji carry it; any thread.
    [[nodiscard]] static std::vector<LanguageStems::Term>
    stemmableTerms(const SearchLanguageVocabulary &vocabulary);
    // What reads the shipped word-form table of a language ("en" for English); empty without one.
    // A copy, so that work on another thread may read tables after the vocabulary is gone.
    [[nodiscard]] WordFormsReader wordFormsReader() const { return readWordForms_; }
    // The installed stems of the active languages that have them.
    [[nodiscard]] const std::map<std::string, std::shared_ptr<const LanguageStems>, std::less<>> &
    languageStems() const {
        return languageStems_;
    }

    // The immutable inputs of a language build, shared rather than copied.
    struct LanguageBuild {
        std::vector<std::string> codes;
        std::shared_ptr<const std::vector<Emoji>> emojis;
        std::shared_ptr<const KeywordLists> keywords;
        LanguageReader read;
        std::map<std::string, std::shared_ptr<const VocabularyIndex>> indexed;
        std::map<std::string, std::shared_ptr<const SearchOverrides>> overrides;
        std::map<std::string, std::unordered_map<std::string, std::string>> expansionsByForm;
        // Base forms: a new language's shipped word-form table, or else its terms stemmed with a
        // dictionary opened for the build, unless a lookup replaces both (then the tables above
        // are made up front).
        WordFormsReader readWordForms;
        SearchLanguageWordForms::LemmatizerFactory lemmatizerFactory;
        bool hasLookup = false;
        std::map<std::string, std::shared_ptr<const LanguageStems>, std::less<>> stems;
    };
    struct BuiltLanguages {
        std::vector<std::shared_ptr<const VocabularyIndex>> languages;
        std::shared_ptr<const JoinedWordSearch> joinedWordSearch;
        std::map<std::string, std::shared_ptr<const LanguageStems>, std::less<>> stems;
        std::map<std::string, std::size_t> ambiguousExpansionForms; // by language code
    };
    [[nodiscard]] LanguageBuild prepareLanguageBuild(const std::vector<std::string> &codes) const;
    // Touches nothing but its arguments; any thread. Nothing once `stop` is requested: it is looked
    // at between languages and steps, and every few hundred emoji within them.
    [[nodiscard]] static std::optional<BuiltLanguages> buildLanguages(const LanguageBuild &build,
                                                                      const std::stop_token &stop);
    // The same, built on a short-lived thread and copied to the calling one, so that the build's
    // scratch leaves no holes among the lasting tables; any thread.
    [[nodiscard]] static std::optional<BuiltLanguages>
    buildLanguagesCompactly(const LanguageBuild &build, const std::stop_token &stop);
    void applyLanguages(BuiltLanguages built);

    // Any thread. Null, or nothing, once `stop` is requested.
    [[nodiscard]] static std::shared_ptr<const VocabularyIndex> languageIndex(
        const std::string &code, const EntryMap &entries, const std::vector<Emoji> &emojis,
        std::shared_ptr<const SearchOverrides> overrides,
        std::unordered_map<std::string, std::string> expansionsByForm, const std::stop_token &stop);
    [[nodiscard]] static std::optional<JoinedWordSearch>
    makeJoinedWordSearch(const std::vector<Emoji> &emojis, const KeywordLists &keywords,
                         const std::vector<std::shared_ptr<const VocabularyIndex>> &languages,
                         const std::stop_token &stop);
    // How many emoji a language build handles between two looks at its stop token.
    static constexpr std::uint32_t kStopCheckInterval = 256;

private:
    struct Collected;
    // One looked-up form of a query: the steps of `matches` each search one kind of term for it.
    struct FormLookup {
        const std::string &form;
        char32_t start = 0; // first scalar: the word-start tables are keyed by it
        bool wholeWords = false;
        const std::string &queryText;
        // The bits of `ListedTerm::followers` that a key holding the form has; 0: none known.
        std::uint32_t follower = 0;
    };

    [[nodiscard]] std::vector<const VocabularyIndex *> indexesIn(const Scope &scope) const;
    [[nodiscard]] std::vector<std::string>
    lookupForms(const std::string &key, const std::vector<const VocabularyIndex *> &indexes,
                bool withKeywords) const;
    void collectShortcodes(Collected &collected, const FormLookup &lookup,
                           const std::vector<const VocabularyIndex *> &indexes) const;
    void collectTags(Collected &collected, const FormLookup &lookup,
                     const std::vector<const VocabularyIndex *> &indexes) const;
    void collectLabels(Collected &collected, const FormLookup &lookup,
                       const std::vector<const VocabularyIndex *> &indexes) const;
    void collectKeywords(Collected &collected, const FormLookup &lookup) const;
    [[nodiscard]] static std::vector<MatchVerdict>
    inTierAndCatalogOrder(std::vector<MatchVerdict> verdicts);

    void indexPopularity(const std::vector<std::string> &popularEmojis);
    void indexEmojibase(std::vector<Emoji> records);
    [[nodiscard]] Emoji preparedEmoji(Emoji record) const;
    void buildEnglishIndex(VocabularyIndex &english);
    void
    indexKeywords(const std::vector<std::pair<std::string, std::vector<std::string>>> &keywords);
    void addVerdicts(Collected &collected, std::uint32_t position, SearchTier tier,
                     const std::vector<std::string> &spellings, bool isSharedTag,
                     const std::optional<std::string> &language, const std::string &query) const;

    DebugLog &log_;
    MainQueue &mainQueue_;
    Executor &background_;
    std::shared_ptr<const std::vector<Emoji>> emojis_;
    std::unordered_map<std::string, std::uint32_t> hexcodeToEmoji_;
    std::vector<std::uint32_t> canonical_; // position -> position of its hexcode's record
    std::shared_ptr<const VocabularyIndex> english_;
    std::vector<std::shared_ptr<const VocabularyIndex>> languages_;
    std::int64_t languagesVersion_ = 0;
    std::int64_t languageRequest_ = 0;
    std::size_t pendingActivations_ = 0;
    std::shared_ptr<SearchLanguageWordForms> wordForms_;
    std::map<std::string, std::shared_ptr<const LanguageStems>, std::less<>> languageStems_;
    LanguageReader readLanguage_;
    WordFormsReader readWordForms_;
    LanguageOverridesReader languageOverrides_;
    std::unordered_map<std::string, double> popularityMap_;
    TermTable keywordTerms_;
    VocabularyIndex::WordStartTable keywordsByWordStart_;
    VocabularyIndex::SpelledTerms spelledKeywords_;
    std::unordered_map<std::string, std::set<std::string>> keywordsByPattern_;
    VocabularyIndex::Spellings keywordSpellings_;
    std::shared_ptr<const KeywordLists> keywordLists_;
    std::map<std::int64_t, std::set<std::string>> subgroupWords_;
    std::shared_ptr<const JoinedWordSearch> joinedWordSearch_;
    std::shared_ptr<const SearchOverrides> overrides_;
    mutable Signal<> languagesApplied_;
    // Language builds hold this weakly and do nothing once the vocabulary is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
