/*
 * Turns typed text into a ranked, limited list of emoji. A non-empty query is folded once, the
 * user's aliases are looked up first, and then a cascade runs in which a later stage is tried only
 * when the earlier ones found nothing: vocabulary and expansion matches, joined words, base-word
 * forms, fuzzy matching. Stages pass drafts that point at emoji, and only the kept ones become
 * results. An empty query gets suggestions instead. The fuzzy catalogue is tied to the language
 * version and the emoji list generation; a background task can build it ahead and hand it over on
 * the main queue.
 */
#include "search/emoji_search_engine.h"

#include <algorithm>
#include <unordered_set>

#include "catalog/emoji_catalog.h"
#include "foundation/executor.h"
#include "foundation/main_queue.h"
#include "foundation/text.h"
#include "personal/custom_alias_store.h"
#include "personal/emoji_usage_memory.h"
#include "personal/whole_character_prefix.h"
#include "search_text/search_text_folding.h"

namespace tavlo {
namespace {

// Vocabulary and alias drafts all carry this one score, so within those stages the score never
// decides the order; only fuzzy drafts carry a computed one.
constexpr double kVocabularyMatchScore = 1.0;
constexpr double kSuggestionScore = 0.5;

// The draft keeps a pointer, so the emoji must outlive it until it is materialized. The source
// names the list the emoji really came from, which can differ from the behavior asked for: popular
// emoji that fill up the frequently used ones are marked popular.
ResultDraft suggestion(const Emoji &emoji, EmptySearchBehavior source) {
    ResultDraft draft;
    draft.emoji = &emoji;
    draft.score = kSuggestionScore;
    draft.tier = SearchTier::suggestion;
    draft.band = SearchBand::ofTier(SearchTier::suggestion);
    draft.suggestionSource = source;
    return draft;
}

// Keeps the drafts' order and stops at the limit, so callers must order and filter first.
std::vector<SearchResult> materialize(const std::vector<ResultDraft> &drafts, std::size_t limit) {
    std::vector<SearchResult> results;
    results.reserve(std::min(limit, drafts.size()));
    for (const auto &draft : drafts) {
        if (results.size() >= limit) {
            break;
        }
        results.push_back(draft.materialize());
    }
    return results;
}

} // namespace

// The kind is mixed in with the code so that scopes sharing a code but not a kind tend to land
// apart. Unsigned overflow in the product just wraps, which is harmless in a hash.
std::size_t
EmojiSearchEngine::BaseWordRouteHash::operator()(const BaseWordRoute &route) const noexcept {
    const auto text = std::hash<std::string>{}(route.query);
    const auto kind = static_cast<std::size_t>(route.scope.kind());
    return text ^ (std::hash<std::string>{}(route.scope.code()) * 31u + kind);
}

EmojiSearchEngine::EmojiSearchEngine(const EmojiCatalog &catalog,
                                     const EmojiUsageMemory &usageMemory, RankingWeights weights,
                                     Providers providers, FuzzyMatcher fuzzyMatcher,
                                     EnglishWordForms::LemmatizerFactory englishLemmatizer)
    : catalog_(catalog), usageMemory_(usageMemory), weights_(weights),
      providers_(std::move(providers)), fuzzyMatcher_(std::move(fuzzyMatcher)),
      englishLemmatizer_(std::move(englishLemmatizer)) {
    // The generation used by everyEmojiAvailable follows the emoji list only. Without this reset,
    // a change of availability alone would leave the cached answer in use.
    availabilityConnection_ = catalog_.availability().observe(
        [this](const EmojiAvailability &) { allAvailableGeneration_.reset(); });
}

EmojiSearchEngine::~EmojiSearchEngine() = default;

// Nothing cached depends on the old provider: fuzzyResults asks for the layout on each call, so
// the new one counts from the next fuzzy search.
void EmojiSearchEngine::setKeyboardProximityProvider(KeyboardProximityProvider provider) {
    providers_.keyboardProximity = std::move(provider);
}

// Made on first use, unless a finished background preparation or setWordFormLookup has supplied it
// already. The reference is good until setWordFormLookup replaces the object.
EnglishWordForms &EmojiSearchEngine::wordForms() {
    if (!wordForms_) {
        wordForms_ = std::make_unique<EnglishWordForms>(englishLemmatizer_);
    }
    return *wordForms_;
}

// Cached base-word routes need no clearing here: each stores the base it was found for, and
// routeResults looks up again when the new forms give another base.
void EmojiSearchEngine::setWordFormLookup(EnglishWordForms::Lookup lookup) {
    wordForms_ = std::make_unique<EnglishWordForms>(englishLemmatizer_, std::move(lookup));
}

const SearchVocabulary &EmojiSearchEngine::vocabulary() const { return catalog_.vocabulary(); }

bool EmojiSearchEngine::isAvailable(const Emoji &emoji) const {
    return catalog_.availability().value().isAvailable(emoji.unicode);
}

// Scans the whole list once per list generation and then answers from the cache; an availability
// change forces a new scan. An empty list counts as fully available.
bool EmojiSearchEngine::everyEmojiAvailable() {
    const auto &all = catalog_.allEmojis();
    if (allAvailableGeneration_ != all.generation()) {
        const auto &availability = catalog_.availability().value();
        allAvailable_ = std::all_of(all.value().begin(), all.value().end(),
                                    [&availability](const Emoji &emoji) {
                                        return availability.isAvailable(emoji.unicode);
                                    });
        allAvailableGeneration_ = all.generation();
    }
    return allAvailable_;
}

// Returns at most `limit` results, aliases before the cascade. The visibility filter is applied to
// the cascade but not to alias results, which only have to be available.
std::vector<SearchResult> EmojiSearchEngine::search(std::string_view query, std::size_t limit) {
    EmojiVisibility visibility;
    visibility.hidesCatFaceExpressions =
        providers_.hideCatFaceExpressions && providers_.hideCatFaceExpressions();
    if (providers_.hiddenEmojiIDs) {
        visibility.hiddenEmojiIDs = providers_.hiddenEmojiIDs();
    }
    if (limit == 0) {
        return {};
    }
    // When filtering may drop results, the stages are asked for everything they find.
    const auto mayDrop = !visibility.filtersNothing() || !everyEmojiAvailable();
    // With a limit of 20 and one hidden emoji among the best 20, asking for 20 would leave 19, so
    // the whole list's size is asked for. Emoji skipped below because an alias shows them need no
    // such room: one alias plus a cascade of 20 that repeats it still gives 1 + 19 = 20.
    const auto candidateLimit =
        mayDrop ? std::max(limit, catalog_.allEmojis().value().size()) : limit;

    // The suggestion lists filter while they gather, so they get the plain limit and not the
    // enlarged one.
    if (query.empty()) {
        const auto behavior = providers_.emptySearchBehavior ? providers_.emptySearchBehavior()
                                                             : EmptySearchBehavior::popular;
        return emptySearchResults(behavior, limit, visibility);
    }

    // The query is folded here, once, and handed down prepared.
    const PreparedQuery prepared(query);
    // The prepared fuzzy text belongs to one query and is made lazily by whichever stage needs it
    // first. Without the reset, this search would match the previous query's text.
    fuzzyText_.reset();
    auto aliasResults = customAliasResults(prepared);
    auto cascade =
        visibility.visible(rankedMatches(prepared, candidateLimit),
                           [](const ResultDraft &draft) -> const Emoji & { return *draft.emoji; });

    std::vector<SearchResult> results;
    results.reserve(std::min(limit, aliasResults.size() + cascade.size()));
    std::unordered_set<std::string> aliasIDs;
    for (auto &result : aliasResults) {
        // The id is copied before the result may be moved away. It is recorded even for an alias
        // that is not shown, so the cascade cannot bring the same emoji back under another match.
        aliasIDs.insert(result.emoji.id);
        if (results.size() < limit && isAvailable(result.emoji)) {
            results.push_back(std::move(result));
        }
    }
    for (const auto &draft : cascade) {
        if (results.size() >= limit) {
            break;
        }
        if (!aliasIDs.contains(draft.emoji->id) && isAvailable(*draft.emoji)) {
            results.push_back(draft.materialize());
        }
    }
    return results;
}

// Stages are never mixed: one draft is enough to end the cascade, even when the limit leaves room.
// Visibility is applied afterwards in search, so a stage whose hits are all hidden still keeps the
// later ones from running.
std::vector<ResultDraft> EmojiSearchEngine::rankedMatches(const PreparedQuery &query,
                                                          std::size_t limit) {
    if (auto direct = directMatches(query, limit); !direct.empty()) {
        return direct;
    }
    if (auto joined =
            makeResults(vocabulary().joinedWordMatches(query), query, limit, {}, std::nullopt);
        !joined.empty()) {
        return joined;
    }
    if (auto routes = baseWordRoutes(query, limit); !routes.empty()) {
        return routes;
    }
    return fuzzyResults(query, limit);
}

// Gathers hits for the text as typed and for its expansions, English and then the other languages,
// and ranks them together. Expansions are looked up even when the typed text has hits of its own.
std::vector<ResultDraft> EmojiSearchEngine::directMatches(const PreparedQuery &query,
                                                          std::size_t limit) {
    const auto &words = vocabulary();
    const auto direct = words.matches(query, false, Scope::all());
    // Expansions are asked to complete an unfinished word only when the typed text matched nothing
    // by itself.
    const auto completing = direct.empty();
    std::vector<Expansion> expansions;
    if (auto english = words.overrides().expansion(query, completing)) {
        // The verdicts are computed before the expansion is moved into the list; the other order
        // would search with a moved-from text.
        auto verdicts = words.matches(*english, true, Scope::english());
        expansions.push_back(Expansion{std::move(*english), std::move(verdicts)});
    }
    for (auto &language : words.languageExpansions(query, completing)) {
        auto verdicts = words.matches(language.expansion, true, Scope::language(language.language));
        expansions.push_back(Expansion{std::move(language.expansion), std::move(verdicts)});
    }
    return makeResults(direct, query, limit, expansions, std::nullopt);
}

// Turns verdicts into drafts, ranks them and keeps the best draft of each emoji, up to the limit.
// A base word, when given, marks every draft as reached through it and replaces the typed query in
// the length used for the band.
std::vector<ResultDraft>
EmojiSearchEngine::makeResults(const std::vector<MatchVerdict> &direct, const PreparedQuery &query,
                               std::size_t limit, const std::vector<Expansion> &expansions,
                               const std::optional<std::string> &baseWord) const {
    const auto anyExpansionHits =
        std::any_of(expansions.begin(), expansions.end(),
                    [](const Expansion &expansion) { return !expansion.verdicts.empty(); });
    if (direct.empty() && !anyExpansionHits) {
        return {};
    }
    const auto usageScores = usageMemory_.usageScores();
    const auto choiceScores = usageMemory_.choiceScores(query);
    const auto &words = vocabulary();
    const auto queryLength = FuzzyMatcher::characterCount(query.text);
    const auto baseLength =
        baseWord ? std::optional<std::size_t>(FuzzyMatcher::characterCount(*baseWord))
                 : std::nullopt;

    // Ranking needs no texts of the match: they are copied only for the drafts that are kept.
    std::vector<const MatchVerdict *> origins;
    std::vector<ResultDraft> drafts;
    const auto add = [&](const MatchVerdict &verdict, const std::string *expansion,
                         std::size_t expansionLength) {
        const auto &emoji = *verdict.emoji;
        ResultDraft draft;
        draft.emoji = &emoji;
        draft.score = kVocabularyMatchScore;
        draft.tier = verdict.tier;
        if (expansion) {
            draft.expandedQuery = *expansion;
        }
        draft.baseWord = baseWord;
        const auto learned = choiceScores.find(emoji.id);
        const auto personal = usageScores.find(emoji.id);
        // The band is judged by the length of the word that matched, not always the typed one:
        // "chats" reached through the base "chat" counts 4 characters, an expansion counts its own
        // length, and a direct hit counts the query's.
        const auto length = baseLength ? *baseLength : (expansion ? expansionLength : queryLength);
        draft.band =
            SearchRanking::band(verdict.tier, verdict.isSharedTag,
                                learned == choiceScores.end() ? 0.0 : learned->second,
                                personal == usageScores.end() ? 0.0 : personal->second, length);
        // Only a hit of the typed query itself can count as respelled; base words and expansions
        // are different words by design.
        draft.isRespelledMatch =
            !baseWord && !expansion && verdict.query && !verdict.isLiteralMatch();
        draft.languagePrecedence = words.languagePrecedence(verdict.language);
        // The index is taken before the push, so it equals the verdict's place in the list.
        // Ranking reorders the drafts, and this number is what leads each one back to its verdict.
        // The pointers stay good because both input vectors outlive the ranking.
        draft.origin = static_cast<std::uint32_t>(origins.size());
        origins.push_back(&verdict);
        drafts.push_back(std::move(draft));
    };
    for (const auto &verdict : direct) {
        add(verdict, nullptr, 0);
    }
    for (const auto &expansion : expansions) {
        const auto expansionLength = FuzzyMatcher::characterCount(expansion.text);
        for (const auto &verdict : expansion.verdicts) {
            add(verdict, &expansion.text, expansionLength);
        }
    }
    auto ordered = SearchRanking::ranked(std::move(drafts), usageScores, choiceScores, weights_);
    // One emoji can have several drafts, say one from its own tag and one from an expansion. As
    // the drafts are already ranked, the first one seen is the best and the rest are dropped. The
    // views refer to the emoji's ids, not to the drafts, so moving a draft does not disturb them.
    std::unordered_set<std::string_view> seen;
    std::vector<ResultDraft> unique;
    unique.reserve(std::min(limit, ordered.size()));
    for (auto &draft : ordered) {
        if (unique.size() >= limit) {
            break;
        }
        if (seen.insert(draft.emoji->id).second) {
            const auto &verdict = *origins[draft.origin];
            draft.matchedTerm = verdict.term;
            draft.matchedLanguage = verdict.language;
            unique.push_back(std::move(draft));
        }
    }
    return unique;
}

// Gives the emoji whose alias is exactly the query first, then those with an alias that begins
// with it, up to kPrefixAliasLimit. Without a store there are none.
std::vector<SearchResult> EmojiSearchEngine::customAliasResults(const PreparedQuery &query) const {
    const auto *store = providers_.customAliases ? providers_.customAliases() : nullptr;
    if (!store) {
        return {};
    }
    const auto &key = query.key;
    std::vector<SearchResult> results;
    const auto exact = store->emoji(query);
    if (exact && isAvailable(*exact)) {
        SearchResult result(*exact, kVocabularyMatchScore, SearchTier::customAliasExact,
                            SearchBand::ofTier(SearchTier::customAliasExact));
        result.matchedTerm = key;
        results.push_back(std::move(result));
    }
    // The prefix drafts point into this local vector, so they must be materialized before the
    // method returns.
    const auto candidates = store->entriesWithPrefix(query);
    std::vector<ResultDraft> prefixDrafts;
    for (const auto &emoji : candidates) {
        // An emoji found by its exact alias is not listed again for a longer alias of its own.
        if ((exact && emoji.id == exact->id) || !isAvailable(emoji)) {
            continue;
        }
        ResultDraft draft;
        draft.emoji = &emoji;
        draft.score = kVocabularyMatchScore;
        draft.tier = SearchTier::customAliasPrefix;
        draft.band = SearchBand::ofTier(SearchTier::customAliasPrefix);
        prefixDrafts.push_back(std::move(draft));
    }
    if (prefixDrafts.empty()) {
        return results;
    }
    // No choice scores are passed, so what was learned for this query does not affect the order of
    // prefix aliases; general usage does. The cut below comes before the search for matching
    // aliases, which scans all entries once per kept draft.
    auto ordered =
        SearchRanking::ranked(std::move(prefixDrafts), usageMemory_.usageScores(), {}, weights_);
    if (ordered.size() > kPrefixAliasLimit) {
        ordered.resize(kPrefixAliasLimit);
    }
    const auto &entries = store->aliases().value();
    for (auto &draft : ordered) {
        // An emoji may have several aliases that fit. The smallest key is shown, so the choice
        // does not depend on the order of the entries: for "pa", with "party" and "pals" on one
        // emoji, it is "pals".
        std::optional<std::string> least;
        for (const auto &entry : entries) {
            if (entry.emoji.id != draft.emoji->id) {
                continue;
            }
            // The store's own prefix rule, over whole characters.
            auto aliasKey = store->aliasKey(entry.alias);
            if (detail::startsWithWholeCharacters(aliasKey, key) && (!least || aliasKey < *least)) {
                least = std::move(aliasKey);
            }
        }
        draft.matchedTerm = std::move(least);
        results.push_back(draft.materialize());
    }
    return results;
}

std::vector<SearchResult> EmojiSearchEngine::emptySearchResults(EmptySearchBehavior behavior,
                                                                std::size_t limit,
                                                                const EmojiVisibility &visibility) {
    switch (behavior) {
    case EmptySearchBehavior::favorites: {
        // Favorites are the user's own pick: hidden ids and cat faces do not apply to them.
        const auto favorites =
            providers_.favoriteEmojis ? providers_.favoriteEmojis() : std::vector<Emoji>{};
        // These drafts point into the local favorites, so they are materialized inside this block.
        std::vector<ResultDraft> drafts;
        for (const auto &emoji : favorites) {
            if (isAvailable(emoji)) {
                drafts.push_back(suggestion(emoji, EmptySearchBehavior::favorites));
            }
        }
        // With no favorites, or none available, the popular list is shown, and there the
        // visibility filter does apply.
        if (drafts.empty()) {
            return popularResults(limit, visibility);
        }
        return materialize(drafts, limit);
    }
    case EmptySearchBehavior::frequentlyUsed: {
        const auto &byID = emojisByID();
        std::unordered_set<std::string_view> taken;
        std::vector<ResultDraft> drafts;
        // Shared by both loops below, so a popular emoji already taken as frequently used is not
        // repeated.
        const auto admits = [&](const Emoji &emoji) {
            return visibility.isVisible(emoji) && isAvailable(emoji) && !taken.contains(emoji.id);
        };
        for (const auto &id : usageMemory_.frequentlyUsedEmojiIDs()) {
            const auto found = byID.find(id);
            if (found == byID.end() || !admits(*found->second)) {
                continue;
            }
            // The view is taken from the catalogue's emoji and not from the loop's id, because the
            // set is still read after this loop.
            taken.insert(found->second->id);
            drafts.push_back(suggestion(*found->second, EmptySearchBehavior::frequentlyUsed));
        }
        // Popular emoji fill only what is left: with a limit of 20 and 6 frequently used emoji, up
        // to 14 are added. If the first loop already reached the limit, this one stops at once and
        // materialize cuts the surplus.
        for (const auto *popular : catalog_.popularOrder()) {
            if (drafts.size() >= limit) {
                break;
            }
            const auto &emoji = *popular;
            if (!admits(emoji)) {
                continue;
            }
            taken.insert(emoji.id);
            drafts.push_back(suggestion(emoji, EmptySearchBehavior::popular));
        }
        return materialize(drafts, limit);
    }
    case EmptySearchBehavior::popular:
        return popularResults(limit, visibility);
    case EmptySearchBehavior::hidePicker:
        return {};
    }
    return {};
}

// Only emoji that pass both filters count toward the limit, so a hidden one is replaced by the
// next in popular order.
std::vector<SearchResult>
EmojiSearchEngine::popularResults(std::size_t limit, const EmojiVisibility &visibility) const {
    std::vector<ResultDraft> drafts;
    for (const auto *emoji : catalog_.popularOrder()) {
        if (drafts.size() >= limit) {
            break;
        }
        if (visibility.isVisible(*emoji) && isAvailable(*emoji)) {
            drafts.push_back(suggestion(*emoji, EmptySearchBehavior::popular));
        }
    }
    return materialize(drafts, limit);
}

// Tries the English base form first, then each active language in its listed order, and returns
// the first route with results. A base form that matches nothing does not end the search for
// others.
std::vector<ResultDraft> EmojiSearchEngine::baseWordRoutes(const PreparedQuery &query,
                                                           std::size_t limit) {
    if (const auto base = wordForms().baseForm(query)) {
        if (auto results = routeResults(*base, Scope::english(), query, limit); !results.empty()) {
            return results;
        }
    }
    auto &words = vocabulary();
    for (const auto &code : words.activeLanguageCodes()) {
        const auto language = SearchLanguage::languageForCode(code);
        if (!language) {
            continue;
        }
        const auto base = words.wordForms().baseForm(query.text, *language);
        if (!base) {
            continue;
        }
        if (auto results = routeResults(*base, Scope::language(code), query, limit);
            !results.empty()) {
            return results;
        }
    }
    return {};
}

std::vector<ResultDraft> EmojiSearchEngine::routeResults(const std::string &base,
                                                         const Scope &scope,
                                                         const PreparedQuery &query,
                                                         std::size_t limit) {
    // Must come before the cache is read, or hits found with an earlier set of languages could be
    // returned.
    syncPreparedLanguages();
    // The key holds the query and the scope but not the base. The base is stored beside the hits
    // and compared, so an entry made for another base is a miss and is overwritten.
    BaseWordRoute key{query.key, scope};
    const std::vector<MatchVerdict> *hits = nullptr;
    if (const auto cached = baseWordMatches_.find(key);
        cached != baseWordMatches_.end() && toNfc(cached->second.base) == toNfc(base)) {
        hits = &cached->second.hits;
    } else {
        ++baseWordLookups_;
        // The test whether the query begins a term runs only when the base found something, since
        // it may have to build the whole fuzzy catalogue.
        auto found = vocabulary().matches(base, true, scope);
        // A typed word that already begins a real term is not replaced by its base form.
        if (!found.empty() && queryBeginsSomeTerm(query)) {
            found.clear();
        }
        // A full cache is emptied as a whole, before the new entry goes in, so the pointer taken
        // below stays valid. Empty outcomes are stored too, which spares repeating a lookup that
        // failed or was turned down.
        if (baseWordMatches_.size() >= kBaseWordCacheLimit) {
            baseWordMatches_.clear();
        }
        auto &stored = baseWordMatches_[key];
        stored = RouteHits{base, std::move(found)};
        hits = &stored.hits;
    }
    return makeResults(*hits, query, limit, {}, base);
}

bool EmojiSearchEngine::queryBeginsSomeTerm(const PreparedQuery &query) {
    // With separators ignored only a whole term counts ("alacarte" is "a la carte"): a plural such
    // as "chats" begins "chat souriant" that way and would never reach its singular.
    return fuzzyCatalogue().anyMatchWithoutEdits(fuzzyMatcher_, fuzzyText(query), false);
}

// Prepared at most once per search and shared by the base-word check and the fuzzy stage; search
// drops it before the next query.
const FuzzyMatcher::PreparedText &EmojiSearchEngine::fuzzyText(const PreparedQuery &query) {
    if (!fuzzyText_) {
        fuzzyText_.emplace(query);
    }
    return *fuzzyText_;
}

// Drops what was prepared for other languages or another emoji list. Each stamp is updated
// together with its reset, so a call after no change costs two comparisons.
void EmojiSearchEngine::syncPreparedLanguages() {
    const auto version = vocabulary().languagesVersion();
    if (version != preparedLanguagesVersion_) {
        preparedLanguagesVersion_ = version;
        preparedFuzzyCatalogue_.reset();
        baseWordMatches_.clear();
    }
    if (const auto generation = catalog_.allEmojis().generation();
        generation != preparedEmojisGeneration_) {
        preparedEmojisGeneration_ = generation;
        preparedFuzzyCatalogue_.reset();
    }
}

// Keys and values point into the catalogue's list, so the map is rebuilt whenever that list's
// generation changes. Should two emoji share an id, the first one stays.
const std::unordered_map<std::string_view, const Emoji *> &EmojiSearchEngine::emojisByID() {
    const auto &all = catalog_.allEmojis();
    if (emojisByIDGeneration_ != all.generation()) {
        emojisByID_.clear();
        emojisByID_.reserve(all.value().size());
        for (const auto &emoji : all.value()) {
            emojisByID_.emplace(emoji.id, &emoji);
        }
        emojisByIDGeneration_ = all.generation();
    }
    return emojisByID_;
}

// Builds the catalogue on the calling thread if no current one has arrived from the background, so
// a search never waits for that task.
const FuzzyCatalogue &EmojiSearchEngine::fuzzyCatalogue() {
    syncPreparedLanguages();
    if (!preparedFuzzyCatalogue_) {
        const auto &emojis = catalog_.allEmojis().value();
        // Never stopped here, so always made.
        preparedFuzzyCatalogue_.emplace(std::move(*prepareFuzzyCatalogue(
            emojis, vocabularyPositions(emojis), vocabulary().languages(), {})));
        // This catalogue was made from the catalogue's current list, so the list held for an
        // earlier background-made one can go.
        preparedEmojis_.reset();
    }
    return *preparedFuzzyCatalogue_;
}

// Gives, for each emoji, the index of its record in the vocabulary, or kNoPosition when it has
// none. The index is a pointer difference: a record at the fourth place gives 3. Without languages
// nobody reads positions, and the result is empty.
std::vector<std::uint32_t>
EmojiSearchEngine::vocabularyPositions(const std::vector<Emoji> &emojis) const {
    if (vocabulary().languages().empty()) {
        return {};
    }
    const auto &records = vocabulary().emojis();
    std::vector<std::uint32_t> positions;
    positions.reserve(emojis.size());
    for (const auto &emoji : emojis) {
        const auto *record = vocabulary().emojiForHexcode(emoji.hexcode);
        positions.push_back(record == nullptr ? kNoPosition
                                              : static_cast<std::uint32_t>(record - records.data()));
    }
    return positions;
}

// Works from its arguments alone and reads no engine state, which is what lets the background task
// run it. It returns nothing only when a stop was requested.
std::optional<FuzzyCatalogue> EmojiSearchEngine::prepareFuzzyCatalogue(
    const std::vector<Emoji> &emojis, const std::vector<std::uint32_t> &positions,
    const std::vector<std::shared_ptr<const SearchVocabulary::VocabularyIndex>> &languages,
    const std::stop_token &stop) {
    std::vector<FuzzyMatcher::PreparedEmoji> prepared;
    prepared.reserve(emojis.size());
    std::vector<SearchLanguageVocabulary::Entry> entries;
    for (std::size_t e = 0; e < emojis.size(); ++e) {
        // Checked at the first emoji and then once per interval, so a stop is noticed soon without
        // asking for every emoji.
        if (e % kStopCheckInterval == 0 && stop.stop_requested()) {
            return std::nullopt;
        }
        entries.clear();
        // Positions may be shorter than the list, or empty when there are no languages; such emoji
        // are prepared without language entries.
        const auto position = e < positions.size() ? positions[e] : kNoPosition;
        if (position != kNoPosition) {
            for (const auto &index : languages) {
                entries.push_back(index->entryAt(position));
            }
        }
        prepared.push_back(FuzzyMatcher::prepare(
            emojis[e], std::span<const SearchLanguageVocabulary::Entry>(entries)));
    }
    return FuzzyCatalogue(std::move(prepared));
}

// Compares the stamps as well, because an outdated catalogue stays in place until the next sync
// drops it.
bool EmojiSearchEngine::hasPreparedFuzzyCatalogue() const {
    return preparedFuzzyCatalogue_.has_value() &&
           preparedLanguagesVersion_ == vocabulary().languagesVersion() &&
           preparedEmojisGeneration_ == catalog_.allEmojis().generation();
}

// Keeps pointers to the executor and the queue, so both must outlive their use here. From now on
// each change of languages starts a new preparation.
void EmojiSearchEngine::prepareInBackground(Executor &background, MainQueue &mainQueue) {
    background_ = &background;
    mainQueue_ = &mainQueue;
    languagesConnection_ = vocabulary().observeLanguages([this] { startPreparation(); });
    // Languages still being built: prepared once, when they are applied.
    if (!vocabulary().isActivatingLanguages()) {
        startPreparation();
    }
}

void EmojiSearchEngine::startPreparation() {
    if (background_ == nullptr || mainQueue_ == nullptr) {
        return;
    }
    // A newer request makes older ones void: if number 5 starts while 4 is still running, 4 finds
    // 5 on arrival and is dropped.
    const auto request = ++preparationRequest_;
    // Immutable inputs: the catalog's list, which the prepared terms point into, and the shared
    // indexes.
    auto emojis = catalog_.allEmojis().shared();
    auto positions = vocabularyPositions(*emojis);
    auto languages = vocabulary().languages();
    // Taken along with the inputs, so the result can be checked against the state at its arrival.
    const auto version = vocabulary().languagesVersion();
    const auto generation = catalog_.allEmojis().generation();
    // Once word forms exist no lemmatizer is needed, and the empty factory tells the task to skip
    // making one.
    auto englishFactory = wordForms_ ? EnglishWordForms::LemmatizerFactory{} : englishLemmatizer_;
    background_->execute([this, alive = std::weak_ptr<bool>(alive_), mainQueue = mainQueue_,
                          request, emojis = std::move(emojis), positions = std::move(positions),
                          languages = std::move(languages), version, generation,
                          englishFactory = std::move(englishFactory),
                          stop = background_->stopToken()] {
        auto prepared = prepareFuzzyCatalogue(*emojis, positions, languages, stop);
        if (!prepared || stop.stop_requested()) {
            return;
        }
        // Held by shared pointers so that the posted callable stays copyable, although the
        // lemmatizer's unique pointer is not.
        auto catalogue = std::make_shared<FuzzyCatalogue>(std::move(*prepared));
        auto english = std::make_shared<std::unique_ptr<EnglishLemmatizing>>();
        if (englishFactory) {
            *english = englishFactory();
        }
        mainQueue->post([this, alive, request, emojis, catalogue, english, version, generation,
                         made = static_cast<bool>(englishFactory)] {
            // The liveness check must come first: the request number is a member and may be read
            // only while the engine exists.
            if (alive.expired() || request != preparationRequest_) {
                return;
            }
            // Word forms are taken even if the catalogue below proves outdated, as they do not
            // depend on it. Forms set up in the meantime, by a search or by setWordFormLookup, are
            // kept.
            if (made && !wordForms_) {
                wordForms_ =
                    std::make_unique<EnglishWordForms>([english] { return std::move(*english); });
            }
            if (vocabulary().languagesVersion() != version ||
                catalog_.allEmojis().generation() != generation) {
                return;
            }
            // Brings the stamps up to date before the catalogue goes in. Otherwise the next sync
            // would see a difference and throw the new catalogue away.
            syncPreparedLanguages();
            preparedFuzzyCatalogue_.emplace(std::move(*catalogue));
            // Keeps alive the list that the prepared terms point into, even after the catalogue
            // moves on to another.
            preparedEmojis_ = emojis;
            if (preparationHandler_) {
                preparationHandler_();
            }
        });
    });
}

// The last stage, which tolerates typing errors. The matcher is made anew for each call because
// the keyboard layout may change between searches; without a provider or a layout, QWERTY is used.
std::vector<ResultDraft> EmojiSearchEngine::fuzzyResults(const PreparedQuery &query,
                                                         std::size_t limit) {
    auto keyboard = providers_.keyboardProximity ? providers_.keyboardProximity() : nullptr;
    const FuzzyMatcher matcher(FuzzyMatcher::Config{},
                               keyboard ? std::move(keyboard) : KeyboardProximity::qwerty());
    const auto &prepared = fuzzyText(query);
    const auto &catalogue = fuzzyCatalogue();
    std::vector<ResultDraft> drafts;
    for (auto &found : catalogue.bestMatches(matcher, prepared, true)) {
        ResultDraft draft;
        draft.emoji = catalogue.emoji(found.emojiIndex);
        draft.score = found.match.score;
        draft.tier = SearchTier::fuzzy;
        draft.band = SearchBand::ofTier(SearchTier::fuzzy);
        draft.matchedTerm = std::move(found.match.term);
        draft.fuzzyReason = std::make_shared<const FuzzyMatchReason>(std::move(found.match.reason));
        drafts.push_back(std::move(draft));
    }
    auto ordered =
        SearchRanking::orderedFuzzy(std::move(drafts), usageMemory_.usageScores(), weights_);
    // Cut only after ordering, since usage can lift a match into the limit that its score alone
    // would not.
    if (ordered.size() > limit) {
        ordered.resize(limit);
    }
    return ordered;
}

} // namespace tavlo
