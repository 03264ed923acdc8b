/*
 * Turns the bundled emoji data into in-memory term tables and answers text queries with ranked
 * verdicts, in English and in the languages switched on. The constructor indexes popularity,
 * records and keywords in that order, because each step reads what an earlier one stored. Keys
 * gather in maps while an index is filled, are packed into sorted arrays, and then get lists by
 * word-start scalar for lookup. A query becomes one or more forms that run through shortcodes,
 * tags, labels and keywords into one shared collection, which keeps the best verdict per hexcode.
 * Languages are built in the background from a snapshot of immutable data and swapped in on the
 * main queue, where a request number lets only the latest activation take effect.
 */
#include "catalog/search_vocabulary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <unicode/utf8.h>

#include "catalog/emoji_category.h"
#include "catalog/search_language.h"
#include "debug_log/debug_log.h"
#include "foundation/executor.h"
#include "foundation/file_io.h"
#include "foundation/json.h"
#include "foundation/lzfse.h"
#include "foundation/main_queue.h"
#include "foundation/text.h"
#include "foundation/thread_start.h"
#include "search_text/search_text_folding.h"

namespace tavlo {

namespace {

using Level = DebugEvent::Level;

// Listed emoji score from 1.0 down to just above 0.67, so at 0.3 an unlisted emoji ranks below
// every listed one.
constexpr double kUnlistedPopularity = 0.3;
constexpr double kPopularitySpan = -0.33;
// Counted in distinct hexcodes collected so far for the whole query, not for one form of it.
constexpr std::size_t kLabelPassVerdictLimit = 10;
constexpr std::size_t kSharedTagMinimum = 3; // a tag on more than two emoji says less about each
// indexEmojibase drops records of this group, so they get no position and no index terms.
constexpr std::int64_t kComponentGroup = 2;
// The 26 regional indicator letters, both ends included. Two in a row form a flag; one alone does
// not.
constexpr char32_t kFirstRegionalIndicator = 0x1F1E6;
constexpr char32_t kLastRegionalIndicator = 0x1F1FF;

// The text of one resource, or nothing after recording "<prefix>Missing".
std::optional<std::string> readResource(const std::optional<std::filesystem::path> &directory,
                                        const std::string &name, const std::string &prefix,
                                        Level level, DebugLog &log) {
    // A directory that is absent is treated like a file that is not there, so both cases end in
    // the same "Missing" event below.
    auto contents = directory
                        ? readFile(*directory / (name + ".json"))
                        : Expected<std::string, FileError>(makeUnexpected(FileError::notFound));
    if (!contents) {
        log.record(prefix + "Missing", level);
        return std::nullopt;
    }
    return std::move(*contents);
}

// The decoded JSON of one resource (object members in file order), or nothing after recording why.
std::optional<OrderedJson> decodeResource(const std::optional<std::filesystem::path> &directory,
                                          const std::string &name, const std::string &prefix,
                                          Level level, DebugLog &log) {
    // Nothing comes back for two reasons, a failed read or invalid JSON, and each is logged by the
    // time this returns. Callers therefore add an event of their own only when the JSON has the
    // wrong shape.
    const auto contents = readResource(directory, name, prefix, level, log);
    if (!contents) {
        return std::nullopt;
    }
    auto json = parseOrderedJson(*contents);
    if (!json) {
        log.record(prefix + "Unreadable", level, {{"error", "the data is not valid JSON"}});
        return std::nullopt;
    }
    return json;
}

// The prefix names the resource: "data.keywords" becomes the event "data.keywordsUnreadable".
void recordUnreadable(DebugLog &log, const std::string &prefix, Level level, std::string error) {
    log.record(prefix + "Unreadable", level, {{"error", std::move(error)}});
}

// All or nothing: one element that is not a string rejects the whole list. An empty array is valid
// and gives an empty list, which callers must tell apart from nothing.
std::optional<std::vector<std::string>> stringList(const OrderedJson &value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto &element : value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        out.push_back(element.get<std::string>());
    }
    return out;
}

// Base-10 with an optional sign, within range; anything else is not a subgroup number.
std::optional<std::int64_t> parseSubgroupNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign with nothing after it is refused just like empty text; without this test "-" would
    // pass the digit loop and come out as 0.
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    // The negative side reaches one further than the positive one: 9223372036854775808 is allowed
    // after a minus sign, 9223372036854775807 otherwise.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the product never passes the limit. With the positive
        // limit and magnitude 922337203685477580, digit 7 gives a quotient of 922337203685477580
        // and is accepted; digit 8 gives 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // The largest negative magnitude does not fit in a signed 64-bit number, so it cannot be
        // converted and then negated like the others.
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}

// Exactly one code point is required, so a real flag, made of two indicators, is not matched, and
// neither is empty text.
bool isLoneRegionalIndicator(std::string_view text) {
    const auto points = codePoints(text);
    return points.size() == 1 && points.front() >= kFirstRegionalIndicator &&
           points.front() <= kLastRegionalIndicator;
}

using SpellingTable = SearchVocabulary::VocabularyIndex::Spellings;

// Groups one emoji's terms by search key and stores the lower-case spellings that the key alone
// cannot give back. Lookup shows these instead of the key; where nothing is stored, the key itself
// is shown.
void recordSpellings(const std::vector<std::string> &terms, const std::string &hexcode,
                     SpellingTable &table) {
    std::vector<std::pair<std::string, std::vector<std::string>>> byKey;
    for (const auto &term : terms) {
        auto lowered = toLower(term);
        auto key = SearchTextFolding::searchKey(lowered);
        auto found = std::find_if(byKey.begin(), byKey.end(),
                                  [&key](const auto &entry) { return entry.first == key; });
        if (found == byKey.end()) {
            byKey.emplace_back(std::move(key), std::vector<std::string>{std::move(lowered)});
        } else if (std::find(found->second.begin(), found->second.end(), lowered) ==
                   found->second.end()) {
            found->second.push_back(std::move(lowered));
        }
    }
    for (auto &[key, spellings] : byKey) {
        // A single spelling equal to its key carries no extra information and is left out. Two
        // spellings of one key are both stored, even if one of them equals the key.
        if (spellings.size() == 1 && spellings.front() == key) {
            continue;
        }
        // This replaces what an earlier call stored for the same key and hexcode, so among records
        // sharing a hexcode the later one's spellings stay.
        table[key][hexcode] = std::move(spellings);
    }
}

using ListedTerm = SearchVocabulary::VocabularyIndex::ListedTerm;
using WordStartTable = SearchVocabulary::VocabularyIndex::WordStartTable;

using SpelledTerms = SearchVocabulary::VocabularyIndex::SpelledTerms;
using TermTable = SearchVocabulary::TermTable;

// The table's terms that have spellings of their own, with a pointer into `spellings`.
SpelledTerms spelledTerms(const TermTable &table, const SpellingTable &spellings) {
    // The pointers lead into the values of `spellings`, so that map must outlive the result. This
    // is why a copied index builds this list again from its own map instead of copying it.
    SpelledTerms spelled;
    for (const auto &[key, byHexcode] : spellings) {
        if (const auto term = table.find(key)) {
            spelled.emplace_back(*term, &byHexcode);
        }
    }
    // spellingsFor runs a binary search by term number and depends on this order. Keys are
    // distinct and so are their term numbers, so the pointers never decide a comparison.
    std::sort(spelled.begin(), spelled.end());
    spelled.shrink_to_fit();
    return spelled;
}

// The low half holds the byte after the scalar, the high half the two bytes after it, each hashed
// to one of 16 bits.
std::uint32_t nextByteBit(unsigned char byte) { return std::uint32_t{1} << (byte & 15u); }
// The factor makes the order of the bytes count. "at" gives 97 * 7 + 116 = 795, whose low four
// bits are 11, so bit 27; "ta" gives 909, low bits 13, so bit 29.
std::uint32_t nextPairBit(unsigned char first, unsigned char second) {
    return std::uint32_t{1} << (16u + ((first * 7u + second) & 15u));
}

// What follows the occurrences of `scalar` in `key`: the bits of the one or two next bytes.
std::uint32_t followersOf(std::string_view key, char32_t scalar) {
    // Takes in every occurrence of the scalar, also those inside a word, so the mask may claim too
    // much but never too little. An occurrence at the very end of the key adds no bits.
    const auto encoded = fromCodePoints(std::u32string(1, scalar));
    std::uint32_t followers = 0;
    // Going on one byte later cannot match in the middle of a character, because UTF-8 lead bytes
    // and continuation bytes never have the same value.
    for (auto at = key.find(encoded); at != std::string::npos; at = key.find(encoded, at + 1)) {
        const auto next = at + encoded.size();
        if (next < key.size()) {
            const auto first = static_cast<unsigned char>(key[next]);
            followers |= nextByteBit(first);
            if (next + 1 < key.size()) {
                followers |= nextPairBit(first, static_cast<unsigned char>(key[next + 1]));
            }
        }
    }
    return followers;
}

// The follower bits every key holding a form that begins with `start` has; 0 for a one-scalar form.
std::uint32_t followerOfForm(const std::string &form, char32_t start) {
    // For the form "cat" the next byte 'a' (97) sets bit 1 and the pair "at" sets bit 27. Where
    // nothing follows the first scalar the result is 0, which mayHold accepts for every key, so
    // such forms are not filtered at all.
    const auto encoded = fromCodePoints(std::u32string(1, start));
    const auto next = encoded.size();
    if (form.size() <= next || !form.starts_with(encoded)) {
        return 0;
    }
    const auto first = static_cast<unsigned char>(form[next]);
    auto bits = nextByteBit(first);
    if (next + 1 < form.size()) {
        bits |= nextPairBit(first, static_cast<unsigned char>(form[next + 1]));
    }
    return bits;
}

// Whether a key with these followers can hold the form: a cheap test before the search of the key.
bool mayHold(std::uint32_t followers, std::uint32_t follower) {
    // A key "cow" has bits 15 and 16, lacks the bits 1 and 27 of "cat", and is skipped without a
    // text search. Different bytes can share a bit, so true means only "perhaps", and callers must
    // still search the key itself.
    return (followers & follower) == follower;
}

// Each term under every scalar that starts one of its words; in key order within a scalar, as the
// table lists them, so lookups do not depend on hash order.
WordStartTable termsByWordStart(const TermTable &table) {
    WordStartTable lists;
    for (std::uint32_t term = 0; term < table.size(); ++term) {
        const auto key = table.key(term);
        for (const auto scalar : SearchTextFolding::wordStartScalars(key)) {
            lists[scalar].push_back(ListedTerm{term, followersOf(key, scalar)});
        }
    }
    for (auto &[scalar, terms] : lists) {
        terms.shrink_to_fit();
    }
    return lists;
}

// Compares with the last entry alone, which is enough as long as one emoji's terms arrive
// together: two tags of position 7 that fold to the same key add 7 once.
void appendUnlessLast(std::vector<std::uint32_t> &list, std::uint32_t position) {
    if (list.empty() || list.back() != position) {
        list.push_back(position);
    }
}

// Finds the term by number, then the emoji by hexcode. Null means there is no spelling apart from
// the key, and callers then show the key.
const std::vector<std::string> *spellingsFor(const SpelledTerms &spelled, std::uint32_t term,
                                             const std::string &hexcode) {
    const auto found = std::lower_bound(
        spelled.begin(), spelled.end(), term,
        [](const auto &entry, std::uint32_t wanted) { return entry.first < wanted; });
    // The search stops at the first entry not below the wanted number, which may belong to a later
    // term, so equality has to be checked too.
    if (found == spelled.end() || found->first != term) {
        return nullptr;
    }
    const auto byHexcode = found->second->find(hexcode);
    return byHexcode == found->second->end() ? nullptr : &byHexcode->second;
}

// Each key's terms of a repeated unit under that unit's pattern.
void addPatterns(const TermTable &table,
                 std::unordered_map<std::string, std::set<std::string>> &byPattern) {
    // Adds to what the map holds already, so shortcodes and tags can share one map; a key found in
    // both is kept once by the set. Keys that do not repeat a unit have no pattern and are passed
    // over.
    for (std::uint32_t term = 0; term < table.size(); ++term) {
        const auto key = table.key(term);
        if (const auto pattern = SearchTextFolding::patternRotations(key)) {
            byPattern[*pattern].emplace(key);
        }
    }
}

// Whether some occurrence of `needle` in `text` is bounded by the ends or by characters that are
// neither letters nor numbers on both sides.
bool containsWholeWord(std::string_view needle, std::string_view text) {
    return SearchTextFolding::containsAtWordStart(needle, text, true);
}

} // namespace

// ---- Sources ----------------------------------------------------------------------------------

SearchVocabulary::Sources
SearchVocabulary::Sources::load(const std::optional<std::filesystem::path> &resourceDirectory,
                                DebugLog &log,
                                SearchLanguageWordForms::LemmatizerFactory lemmatizerFactory) {
    // Each resource is read on its own: when one fails, its member stays empty and the others
    // still load. Only the emoji records are reported at error level; the other files checked here
    // give warnings.
    Sources sources;

    if (auto json = decodeResource(resourceDirectory, "emoji-popularity", "data.popularity",
                                   Level::warning, log)) {
        // When the root is not an object the iterator is a mere placeholder; the next line tests
        // is_object again before it looks at the iterator.
        const auto member = json->is_object() ? json->find("popular_emojis") : json->end();
        auto list = json->is_object() && member != json->end() ? stringList(*member) : std::nullopt;
        if (list) {
            sources.popularEmojis = std::move(*list);
        } else {
            recordUnreadable(log, "data.popularity", Level::warning,
                             "\"popular_emojis\" is missing or not a list of strings");
        }
    }

    // Gathered as text in file order and turned into numbers at the end of this function, once the
    // file as a whole has proved valid.
    std::vector<std::pair<std::string, std::string>> subgroups;
    if (auto json = decodeResource(resourceDirectory, "emojibase-groups", "data.subgroups",
                                   Level::warning, log)) {
        const auto member = json->is_object() ? json->find("subgroups") : json->end();
        bool valid = json->is_object() && member != json->end() && member->is_object();
        if (valid) {
            for (const auto &[key, name] : member->items()) {
                if (!name.is_string()) {
                    valid = false;
                    // The names read before the bad one are dropped as well, so a damaged file
                    // gives no subgroup names rather than some of them.
                    subgroups.clear();
                    break;
                }
                subgroups.emplace_back(key, name.get<std::string>());
            }
        }
        if (!valid) {
            recordUnreadable(log, "data.subgroups", Level::warning,
                             "\"subgroups\" is missing or not an object of strings");
        }
    }

    if (const auto contents =
            readResource(resourceDirectory, "emojibase-en", "data.emojibase", Level::error, log)) {
        // Like the records' own decoding, one damaged record makes the whole file unreadable.
        const auto json = parseJson(*contents);
        // Filled locally and handed over only if every record decodes, so a failure halfway leaves
        // `sources.emojis` empty. The loop ends at the first bad record, and the message gives its
        // position counted from 0.
        std::vector<Emoji> emojis;
        std::optional<std::string> error;
        if (!json) {
            error = "the data is not valid JSON";
        } else if (!json->is_array()) {
            error = "the top level is not a list";
        } else {
            emojis.reserve(json->size());
            for (std::size_t i = 0; i < json->size() && !error; ++i) {
                auto emoji = Emoji::decode((*json)[i]);
                if (!emoji) {
                    error =
                        "record " + std::to_string(i) + ": " + std::string(rawValue(emoji.error()));
                } else {
                    emojis.push_back(std::move(*emoji));
                }
            }
        }
        if (error) {
            recordUnreadable(log, "data.emojibase", Level::error, *error);
        } else {
            sources.emojis = std::move(emojis);
        }
    }

    if (auto json = decodeResource(resourceDirectory, "emojilib-en", "data.keywords",
                                   Level::warning, log)) {
        // Pairs rather than a map, so indexing sees the entries in file order. As with the
        // records, one value that is not a list of strings discards all of them.
        std::vector<std::pair<std::string, std::vector<std::string>>> keywords;
        bool valid = json->is_object();
        if (valid) {
            for (const auto &[text, list] : json->items()) {
                auto words = stringList(list);
                if (!words) {
                    valid = false;
                    break;
                }
                keywords.emplace_back(text, std::move(*words));
            }
        }
        if (valid) {
            sources.keywords = std::move(keywords);
        } else {
            recordUnreadable(log, "data.keywords", Level::warning,
                             "the data is not an object of string lists");
        }
    }

    for (const auto &[key, name] : subgroups) {
        // Keys that are not numbers are skipped without an event. Different texts can give the
        // same number, such as "5" and "+5", which is where the rule about the first key matters.
        if (const auto number = parseSubgroupNumber(key)) {
            sources.subgroupNames.emplace(*number, name); // the first key met wins
        }
    }

    sources.overrides = SearchOverrides::load(resourceDirectory, log);
    // Only codes of known languages become file names.
    sources.languageVocabulary =
        [resourceDirectory](const std::string &code) -> std::optional<SearchLanguageVocabulary> {
        if (!SearchLanguage::languageForCode(code)) {
            return std::nullopt;
        }
        return SearchLanguageVocabulary::load(code, resourceDirectory);
    };
    // The log is held by reference and must outlive this function object. prepareLanguageBuild
    // calls it before work moves to the background; the two readers beside it run in the
    // background and hold a copy of the directory instead.
    sources.languageOverrides = [resourceDirectory, &log](const std::string &code) {
        return SearchOverrides::loadLanguage(code, resourceDirectory, log);
    };
    // A missing file and one that does not decode both give nothing, with no event. buildLanguages
    // then tries the lemmatizer factory for that language.
    sources.languageWordForms =
        [resourceDirectory](const std::string &code) -> std::optional<std::string> {
        // English, and the languages with base forms.
        if (!resourceDirectory || (code != "en" && !SearchLanguage::lemmaLanguage(code))) {
            return std::nullopt;
        }
        const auto compressed = readFile(*resourceDirectory / ("word-forms-" + code + ".lzfse"));
        if (!compressed) {
            return std::nullopt;
        }
        auto text = Lzfse::decode(compressed.value());
        return text ? std::optional<std::string>(std::move(text).value()) : std::nullopt;
    };
    sources.wordForms = std::make_shared<SearchLanguageWordForms>(std::move(lemmatizerFactory));
    return sources;
}

// ---- Term tables ------------------------------------------------------------------------------

template <class Map>
SearchVocabulary::TermTable SearchVocabulary::TermTable::packed(const Map &byKey) {
    // Joins all keys into one string and all positions into one array, each with running end
    // offsets. "cat" on emoji 4 and "dog" on emoji 1 and 9 become keys "catdog" with ends 3 and 6,
    // and emojis 4, 1, 9 with ends 1 and 3. Pointers are sorted instead of entries, so `byKey`
    // must not change meanwhile.
    std::vector<const typename Map::value_type *> sorted;
    sorted.reserve(byKey.size());
    std::size_t keyBytes = 0;
    std::size_t emojiCount = 0;
    for (const auto &entry : byKey) {
        sorted.push_back(&entry);
        keyBytes += entry.first.size();
        // Shortcode maps hold one position per key, tag and keyword maps hold a list. Both end up
        // as ranges, so a shortcode's range has exactly one element.
        if constexpr (std::is_same_v<typename Map::mapped_type, std::uint32_t>) {
            ++emojiCount;
        } else {
            emojiCount += entry.second.size();
        }
    }
    // Byte order is what find() searches by, and it also fixes the term numbers: a term's number
    // is its rank in this order.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto *a, const auto *b) { return a->first < b->first; });
    TermTable table;
    table.keys.reserve(keyBytes);
    table.keyEnds.reserve(sorted.size());
    table.emojiEnds.reserve(sorted.size());
    table.emojis.reserve(emojiCount);
    for (const auto *entry : sorted) {
        table.keys += entry->first;
        // Recorded after the key is appended, so a key starts at the previous end, or at 0 for the
        // first. Offsets are 32-bit, so the joined keys must fit in that range.
        table.keyEnds.push_back(static_cast<std::uint32_t>(table.keys.size()));
        if constexpr (std::is_same_v<typename Map::mapped_type, std::uint32_t>) {
            table.emojis.push_back(entry->second);
        } else {
            table.emojis.insert(table.emojis.end(), entry->second.begin(), entry->second.end());
        }
        table.emojiEnds.push_back(static_cast<std::uint32_t>(table.emojis.size()));
    }
    return table;
}

std::optional<std::uint32_t> SearchVocabulary::TermTable::find(std::string_view wanted) const {
    // A binary search for the first key not below `wanted`. If every key is smaller, or the table
    // is empty, `low` ends at size(), so the range test after the loop must come before the key is
    // read.
    std::uint32_t low = 0;
    std::uint32_t high = size();
    while (low < high) {
        const auto middle = low + (high - low) / 2;
        if (key(middle) < wanted) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < size() && key(low) == wanted) {
        return low;
    }
    return std::nullopt;
}

SearchVocabulary::KeywordLists SearchVocabulary::KeywordLists::packed(
    const std::vector<Emoji> &emojis,
    const std::unordered_map<std::string, std::vector<std::string>> &byHexcode) {
    // Stores each hexcode's keywords once and gives each catalog position the number of its list.
    // Positions without keywords keep kNone, which of() turns into an empty result.
    KeywordLists result;
    std::size_t bytes = 0;
    std::size_t count = 0;
    for (const auto &[hexcode, keywords] : byHexcode) {
        count += keywords.size();
        for (const auto &keyword : keywords) {
            bytes += keyword.size();
        }
    }
    result.lists.texts.reserve(bytes);
    result.lists.textEnds.reserve(count);
    result.lists.firstTexts.reserve(byHexcode.size() + 1);
    result.listOf.assign(emojis.size(), kNone);
    // The views point at the hexcodes inside `emojis`, which stays unchanged for the whole call.
    std::unordered_map<std::string_view, std::uint32_t> listOfHexcode;
    for (std::uint32_t position = 0; position < emojis.size(); ++position) {
        const auto &hexcode = emojis[position].hexcode;
        const auto found = byHexcode.find(hexcode);
        if (found == byHexcode.end()) {
            continue;
        }
        // The count is read before the list is added, so it is the number this list will get when
        // it is closed. For a second record with the same hexcode nothing is inserted, and `list`
        // refers to the earlier number.
        const auto [list, added] = listOfHexcode.try_emplace(hexcode, result.lists.listCount());
        if (added) {
            for (const auto &keyword : found->second) {
                result.lists.addText(keyword);
            }
            result.lists.closeList();
        }
        result.listOf[position] = list->second;
    }
    result.lists.firstTexts.shrink_to_fit();
    return result;
}

std::vector<std::string> SearchVocabulary::KeywordLists::of(std::uint32_t position) const {
    // The range test also covers lists made before any records were indexed, which have no
    // positions at all.
    if (position >= listOf.size() || listOf[position] == kNone) {
        return {};
    }
    const auto [first, last] = lists.range(listOf[position]);
    std::vector<std::string> keywords;
    keywords.reserve(last - first);
    for (auto text = first; text < last; ++text) {
        keywords.emplace_back(lists.text(text));
    }
    return keywords;
}

std::vector<std::string> SearchVocabulary::keywordsFor(std::string_view hexcode) const {
    const auto *emoji = emojiForHexcode(hexcode);
    if (emoji == nullptr) {
        return {};
    }
    // Subtraction gives the position because emojiForHexcode returns a pointer into this very
    // array. If records share a hexcode it is the last one's position, and their keyword list is
    // the same.
    return keywordLists_->of(static_cast<std::uint32_t>(emoji - emojis_->data()));
}

// ---- Index ------------------------------------------------------------------------------------

SearchVocabulary::VocabularyIndex::VocabularyIndex(std::optional<std::string> languageCode)
    : language(std::move(languageCode)),
      overrides(std::make_shared<const SearchOverrides>(SearchOverrides::empty())) {}

// Collects one emoji's terms; nothing can be looked up until buildLookupTables has packed them. A
// record's terms must be added in one go, since repeated positions are noticed only when they
// follow each other.
void SearchVocabulary::VocabularyIndex::add(const std::vector<std::string> &tags,
                                            const std::vector<std::string> &shortcodes,
                                            std::uint32_t position, const Emoji &emoji) {
    for (const auto &tag : tags) {
        appendUnlessLast(pendingTags[SearchTextFolding::searchKey(tag)], position);
    }
    for (const auto &shortcode : shortcodes) {
        // A shortcode stands for one emoji: if two records have the same key, the later one takes
        // it. Tags above gather every position instead.
        pendingShortcodes[SearchTextFolding::searchKey(shortcode)] = position;
    }
    recordSpellings(tags, emoji.hexcode, tagSpellings);
    recordSpellings(shortcodes, emoji.hexcode, shortcodeSpellings);
}

// Called once, after the last add(). The word-start lists hold term numbers, so both tables must
// be packed before they are built.
void SearchVocabulary::VocabularyIndex::buildLookupTables() {
    tags = TermTable::packed(pendingTags);
    shortcodes = TermTable::packed(pendingShortcodes);
    pendingTags = {};
    pendingShortcodes = {};
    buildWordStartTables();
}

void SearchVocabulary::VocabularyIndex::buildWordStartTables() {
    // Everything below is cleared or assigned anew from the packed tables, the spellings and the
    // label keys, so this can also run on a copy that has just those.
    termsByPattern.clear();
    addPatterns(shortcodes, termsByPattern);
    addPatterns(tags, termsByPattern);
    shortcodesByWordStart = termsByWordStart(shortcodes);
    tagsByWordStart = termsByWordStart(tags);
    spelledShortcodes = spelledTerms(shortcodes, shortcodeSpellings);
    spelledTags = spelledTerms(tags, tagSpellings);
    labelsByWordStart.clear();
    labelFollowersByWordStart.clear();
    for (std::uint32_t position = 0; position < labelKeys.size(); ++position) {
        for (const auto scalar : SearchTextFolding::wordStartScalars(labelKeys[position])) {
            // The two lists grow in step: entry n in one and entry n in the other describe the
            // same label. collectLabels reads them by a common index.
            labelsByWordStart[scalar].push_back(position);
            labelFollowersByWordStart[scalar].push_back(followersOf(labelKeys[position], scalar));
        }
    }
}

// Must run once for each position in order, with empty lists where a language has no entry,
// because the list number is the catalog position. Tags go in before shortcodes, and the tag count
// is what separates them again in entryAt.
void SearchVocabulary::VocabularyIndex::addEntry(const std::vector<std::string> &tags,
                                                 const std::vector<std::string> &shortcodes) {
    for (const auto *texts : {&tags, &shortcodes}) {
        for (const auto &text : *texts) {
            entryTexts.addText(text);
        }
    }
    entryTexts.closeList();
    entryTagCounts.push_back(static_cast<std::uint32_t>(tags.size()));
}

SearchLanguageVocabulary::Entry
SearchVocabulary::VocabularyIndex::entryAt(std::uint32_t position) const {
    SearchLanguageVocabulary::Entry entry;
    // The English index keeps no labels or entry texts here, so any position gives it an empty
    // entry. In a language index an empty label means there was none or it was removed.
    if (position < labels.size()) {
        entry.label = labels[position];
    }
    if (position >= entryTagCounts.size()) {
        return entry;
    }
    const auto [first, last] = entryTexts.range(position);
    for (auto text = first; text < last; ++text) {
        // With 2 tags and 3 shortcodes, texts 0 and 1 of the range go to the tags and 2 to 4 to
        // the shortcodes.
        auto &into = text - first < entryTagCounts[position] ? entry.tags : entry.shortcodes;
        into.emplace_back(entryTexts.text(text));
    }
    return entry;
}

std::shared_ptr<const SearchVocabulary::VocabularyIndex>
SearchVocabulary::VocabularyIndex::copied() const {
    // Copies the packed data and leaves out the pending maps, which are empty by the time an index
    // is finished.
    auto copy = std::make_shared<VocabularyIndex>(language);
    copy->tags = tags;
    copy->shortcodes = shortcodes;
    copy->labelKeys = labelKeys;
    copy->labels = labels;
    copy->shortcodeSpellings = shortcodeSpellings;
    copy->tagSpellings = tagSpellings;
    copy->overrides = overrides;
    copy->expansionsByForm = expansionsByForm;
    copy->entryTexts = entryTexts;
    copy->entryTagCounts = entryTagCounts;
    // Must follow the copying of the spellings: the rebuilt lists point into the copy's own maps,
    // not into those of the index being copied, which may be freed.
    copy->buildWordStartTables();
    return copy;
}

// ---- Construction -----------------------------------------------------------------------------

SearchVocabulary::SearchVocabulary(Sources sources, DebugLog &log, MainQueue &mainQueue,
                                   Executor &background)
    : log_(log), mainQueue_(mainQueue), background_(background),
      emojis_(std::make_shared<const std::vector<Emoji>>()),
      english_(std::make_shared<const VocabularyIndex>()),
      wordForms_(sources.wordForms ? std::move(sources.wordForms)
                                   : std::make_shared<SearchLanguageWordForms>()),
      readLanguage_(std::move(sources.languageVocabulary)),
      readWordForms_(std::move(sources.languageWordForms)),
      languageOverrides_(std::move(sources.languageOverrides)),
      keywordLists_(std::make_shared<const KeywordLists>()),
      joinedWordSearch_(std::make_shared<const JoinedWordSearch>()),
      overrides_(std::make_shared<const SearchOverrides>(std::move(sources.overrides))) {
    for (const auto &[number, name] : sources.subgroupNames) {
        auto &words = subgroupWords_[number];
        std::size_t start = 0;
        // Runs while `start` is at most the size, so a name ending in '-' and an empty name both
        // take one last round that adds nothing and then stop. "face-smiling" gives "face" and
        // "smiling"; a doubled hyphen adds no empty word.
        while (start <= name.size()) {
            const auto end = std::min(name.find('-', start), name.size());
            if (end > start) {
                words.insert(name.substr(start, end - start));
            }
            start = end + 1;
        }
    }
    // preparedEmoji looks scores up in the popularity map, and the keyword step matches its
    // entries against the finished catalog, so these three calls cannot trade places.
    indexPopularity(sources.popularEmojis);
    indexEmojibase(std::move(sources.emojis));
    indexKeywords(sources.keywords);
    // With languages to come, their build makes the run-together-word search, once.
    if (sources.languages.empty()) {
        // Never stopped here, so always made.
        joinedWordSearch_ = std::make_shared<const JoinedWordSearch>(
            *makeJoinedWordSearch(*emojis_, *keywordLists_, {}, {}));
    } else {
        // The build ends later on the main queue. Until then queries find English terms, and
        // joined-word queries use the default search from the initialiser list.
        activateLanguages(std::move(sources.languages));
    }
}

SearchVocabulary::~SearchVocabulary() = default;

void SearchVocabulary::indexPopularity(const std::vector<std::string> &popularEmojis) {
    // With no list every emoji keeps kUnlistedPopularity, and no "loaded" event is written.
    if (popularEmojis.empty()) {
        return;
    }
    const auto count = static_cast<double>(popularEmojis.size());
    for (std::size_t i = 0; i < popularEmojis.size(); ++i) {
        // With 4 entries the scores are 1.0, 0.9175, 0.835 and 0.7525. Variation selectors are
        // stripped here and at lookup, so an emoji matches with or without them. An emoji listed
        // twice keeps its later, lower score.
        popularityMap_[strippingVariationSelectors(popularEmojis[i])] =
            1.0 + (static_cast<double>(i) / count) * kPopularitySpan;
    }
    log_.record("data.popularityLoaded", Level::info,
                {{"count", std::to_string(popularEmojis.size())}});
}

Emoji SearchVocabulary::preparedEmoji(Emoji record) const {
    // One stripped key serves the popularity map and both override tables.
    const auto key = strippingVariationSelectors(record.unicode);
    const auto popularity = popularityMap_.find(key);
    record.popularityScore =
        popularity == popularityMap_.end() ? kUnlistedPopularity : popularity->second;
    if (const auto removed = overrides_->removedByEmoji.find(key);
        removed != overrides_->removedByEmoji.end()) {
        std::erase_if(record.tags, [&removed](const std::string &tag) {
            // The tag is lowered but the removal list is taken as it is, so its words have to be
            // lower case to match.
            return removed->second.contains(toLower(tag));
        });
    }
    // Additions come after removals, so a tag found in both override lists ends up present.
    if (const auto added = overrides_->addedByEmoji.find(key);
        added != overrides_->addedByEmoji.end()) {
        for (const auto &tag : added->second) {
            if (std::find(record.tags.begin(), record.tags.end(), tag) == record.tags.end()) {
                record.tags.push_back(tag);
            }
        }
    }
    record.id = Emoji::idForHexcode(record.hexcode);
    return record;
}

void SearchVocabulary::indexEmojibase(std::vector<Emoji> records) {
    std::vector<Emoji> kept;
    kept.reserve(records.size());
    for (auto &record : records) {
        // Dropped before positions are given out, so a position counts the kept records and not
        // the records in the file.
        if (record.group == kComponentGroup || isLoneRegionalIndicator(record.unicode)) {
            continue;
        }
        kept.push_back(preparedEmoji(std::move(record)));
    }
    // Has to be stored before the index is built, since buildEnglishIndex reads the catalog
    // through this member.
    emojis_ = std::make_shared<const std::vector<Emoji>>(std::move(kept));
    auto english = std::make_shared<VocabularyIndex>();
    buildEnglishIndex(*english);
    english_ = std::move(english);
    log_.record("data.emojibaseLoaded", Level::info, {{"count", std::to_string(emojis_->size())}});
}

void SearchVocabulary::buildEnglishIndex(VocabularyIndex &english) {
    const auto &emojis = *emojis_;
    english.labelKeys.reserve(emojis.size());
    for (std::uint32_t position = 0; position < emojis.size(); ++position) {
        const auto &emoji = emojis[position];
        // The last record with a hexcode wins, and emojiForHexcode returns that one.
        hexcodeToEmoji_[emoji.hexcode] = position;
        english.add(emoji.tags, emoji.shortcodes, position, emoji);
        // One key per position, also when it is empty, so a position can be used directly as an
        // index. The label text itself stays in the emoji record, where collectLabels reads it for
        // English.
        english.labelKeys.push_back(SearchTextFolding::searchKey(emoji.label));
    }
    english.buildLookupTables();
    canonical_.resize(emojis.size());
    for (std::uint32_t position = 0; position < emojis.size(); ++position) {
        // A second pass, because the last record of a hexcode is known only after the first. If
        // positions 3 and 8 share one, both get 8 here, and their verdicts later meet in one slot.
        canonical_[position] = hexcodeToEmoji_.at(emojis[position].hexcode);
    }
}

void SearchVocabulary::indexKeywords(
    const std::vector<std::pair<std::string, std::vector<std::string>>> &keywords) {
    const auto &emojis = *emojis_;
    std::unordered_map<std::string, std::uint32_t> byText;
    for (std::uint32_t position = 0; position < emojis.size(); ++position) {
        // For emoji whose stripped text is equal the first position is kept, unlike the hexcode
        // map, where the last one wins.
        byText.emplace(strippingVariationSelectors(emojis[position].unicode), position);
    }
    std::unordered_map<std::string, std::vector<std::string>> byHexcode;
    std::unordered_map<std::string, std::vector<std::uint32_t>> keywordToEmojis;
    for (const auto &[text, words] : keywords) {
        const auto found = byText.find(strippingVariationSelectors(text));
        // Keywords of an emoji that is not in the catalog, such as one dropped with its group, are
        // ignored.
        if (found == byText.end()) {
            continue;
        }
        const auto position = found->second;
        const auto &emoji = emojis[position];
        const auto removed =
            overrides_->removedByEmoji.find(strippingVariationSelectors(emoji.unicode));
        std::vector<std::string> kept;
        for (const auto &word : words) {
            auto lowered = toLower(word);
            if (removed == overrides_->removedByEmoji.end() || !removed->second.contains(lowered)) {
                kept.push_back(std::move(lowered));
            }
        }
        // Repeated words stay in `kept`, which becomes the emoji's keyword list, but each distinct
        // word is indexed once. Different words that fold to one key still add the position a
        // single time, as they follow each other.
        std::vector<std::string> distinct;
        for (const auto &word : kept) {
            if (std::find(distinct.begin(), distinct.end(), word) == distinct.end()) {
                distinct.push_back(word);
                appendUnlessLast(keywordToEmojis[SearchTextFolding::searchKey(word)], position);
            }
        }
        recordSpellings(kept, emoji.hexcode, keywordSpellings_);
        byHexcode[emoji.hexcode] = std::move(kept);
    }
    // The two tables after this use term numbers of the packed table and must be rebuilt whenever
    // it is.
    keywordTerms_ = TermTable::packed(keywordToEmojis);
    keywordsByWordStart_ = termsByWordStart(keywordTerms_);
    spelledKeywords_ = spelledTerms(keywordTerms_, keywordSpellings_);
    addPatterns(keywordTerms_, keywordsByPattern_);
    log_.record("data.keywordsLoaded", Level::info, {{"count", std::to_string(byHexcode.size())}});
    keywordLists_ = std::make_shared<const KeywordLists>(KeywordLists::packed(emojis, byHexcode));
}

std::optional<JoinedWordSearch> SearchVocabulary::makeJoinedWordSearch(
    const std::vector<Emoji> &emojis, const KeywordLists &keywords,
    const std::vector<std::shared_ptr<const VocabularyIndex>> &languages,
    const std::stop_token &stop) {
    // Entries are made in catalog order without gaps, so the index in a later match is a catalog
    // position. An emoji's label, tags and shortcodes, in English and in each given language, all
    // go into `terms`; keywords are kept apart.
    std::vector<JoinedWordSearch::Entry> entries;
    entries.reserve(emojis.size());
    // Records sharing a hexcode read the language entry of the last of them.
    std::unordered_map<std::string_view, std::uint32_t> lastWithHexcode;
    lastWithHexcode.reserve(languages.empty() ? 0 : emojis.size());
    for (std::uint32_t position = 0; !languages.empty() && position < emojis.size(); ++position) {
        lastWithHexcode.insert_or_assign(emojis[position].hexcode, position);
    }
    for (std::uint32_t position = 0; position < emojis.size(); ++position) {
        // Position 0 is checked as well, so a stop asked for beforehand ends the work before the
        // first entry. Nothing as a result means stopped, not that no entries were found.
        if (position % kStopCheckInterval == 0 && stop.stop_requested()) {
            return std::nullopt;
        }
        const auto &emoji = emojis[position];
        JoinedWordSearch::Entry entry;
        entry.terms.push_back(emoji.label);
        entry.terms.insert(entry.terms.end(), emoji.tags.begin(), emoji.tags.end());
        entry.terms.insert(entry.terms.end(), emoji.shortcodes.begin(), emoji.shortcodes.end());
        for (const auto &language : languages) {
            // The hexcode is always in the map here: this loop runs only with at least one
            // language, and then the loop above has entered every record.
            const auto languageEntry = language->entryAt(lastWithHexcode.at(emoji.hexcode));
            if (!languageEntry.label.empty()) {
                entry.terms.push_back(languageEntry.label);
            }
            entry.terms.insert(entry.terms.end(), languageEntry.tags.begin(),
                               languageEntry.tags.end());
            entry.terms.insert(entry.terms.end(), languageEntry.shortcodes.begin(),
                               languageEntry.shortcodes.end());
        }
        entry.keywords = keywords.of(position);
        entries.push_back(std::move(entry));
    }
    return JoinedWordSearch::built(std::move(entries), stop);
}

std::shared_ptr<const SearchVocabulary::VocabularyIndex> SearchVocabulary::languageIndex(
    const std::string &code, const EntryMap &entries, const std::vector<Emoji> &emojis,
    std::shared_ptr<const SearchOverrides> overrides,
    std::unordered_map<std::string, std::string> expansionsByForm, const std::stop_token &stop) {
    // Fills one language's index position by position next to the catalog. Null is returned for a
    // requested stop, never for missing translations.
    auto index = std::make_shared<VocabularyIndex>(code);
    index->overrides = overrides ? std::move(overrides) : std::make_shared<const SearchOverrides>();
    index->expansionsByForm = std::move(expansionsByForm);
    index->labelKeys.reserve(emojis.size());
    index->labels.reserve(emojis.size());
    for (std::uint32_t position = 0; position < emojis.size(); ++position) {
        if (position % kStopCheckInterval == 0 && stop.stop_requested()) {
            return nullptr;
        }
        const auto &emoji = emojis[position];
        const auto found = entries.find(emoji.hexcode);
        if (found == entries.end()) {
            // Emoji without a translation still take an empty place in all three lists; otherwise
            // the labels and entries of every later emoji would shift by one.
            index->labelKeys.emplace_back();
            index->labels.emplace_back();
            index->addEntry({}, {});
            continue;
        }
        const auto &entry = found->second;
        const auto key = strippingVariationSelectors(emoji.unicode);
        // Removal compares search keys here, so one removed word takes out every spelling that
        // folds to the same key. The English records compare lower-case text instead.
        std::unordered_set<std::string> removedKeys;
        if (const auto removed = index->overrides->removedByEmoji.find(key);
            removed != index->overrides->removedByEmoji.end()) {
            for (auto &removedKey : searchKeys(removed->second)) {
                removedKeys.insert(std::move(removedKey));
            }
        }
        const auto isRemoved = [&removedKeys](const std::string &text) {
            return removedKeys.contains(SearchTextFolding::searchKey(text));
        };
        std::vector<std::string> tags;
        for (const auto &tag : entry.tags) {
            if (!isRemoved(tag)) {
                tags.push_back(tag);
            }
        }
        if (const auto added = index->overrides->addedByEmoji.find(key);
            added != index->overrides->addedByEmoji.end()) {
            // Added tags are not tested against the removed ones, so they stay even when both
            // lists name them. Only an identical text counts as already present.
            for (const auto &tag : added->second) {
                if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
                    tags.push_back(tag);
                }
            }
        }
        std::vector<std::string> shortcodes;
        for (const auto &shortcode : entry.shortcodes) {
            if (!isRemoved(shortcode)) {
                shortcodes.push_back(shortcode);
            }
        }
        // A removed label becomes empty, not absent, to keep the positions aligned; collectLabels
        // skips empty keys.
        const auto label = isRemoved(entry.label) ? std::string() : entry.label;
        index->add(tags, shortcodes, position, emoji);
        index->labelKeys.push_back(SearchTextFolding::searchKey(label));
        index->labels.push_back(label);
        index->addEntry(tags, shortcodes);
    }
    if (stop.stop_requested()) {
        return nullptr;
    }
    index->buildLookupTables();
    return index;
}

// ---- Languages --------------------------------------------------------------------------------

void SearchVocabulary::activateLanguages(std::vector<std::string> codes,
                                         std::function<void()> completion) {
    // Every call gets a higher number, and only the result that carries the current one is
    // applied. With two quick calls, the result of request 1 is dropped even if it arrives after
    // that of request 2.
    const auto request = ++languageRequest_;
    ++pendingActivations_;
    // The snapshot is made here and not in the task, because it reads members that applyLanguages
    // replaces on the main queue.
    auto build = std::make_shared<const LanguageBuild>(prepareLanguageBuild(codes));
    // The vocabulary may be gone before the task is done. The weak pointer tells, and the queue is
    // captured as a plain pointer so that posting the result does not go through `this`.
    const std::weak_ptr<bool> alive = alive_;
    auto *mainQueue = &mainQueue_;
    background_.execute([this, alive, mainQueue, request, build = std::move(build),
                         completion = std::move(completion),
                         stop = background_.stopToken()]() mutable {
        std::shared_ptr<BuiltLanguages> built;
        if (auto made = buildLanguagesCompactly(*build, stop)) {
            built = std::make_shared<BuiltLanguages>(std::move(*made));
        }
        mainQueue->post(
            [this, alive, request, built = std::move(built), completion = std::move(completion)] {
                // Must be the first thing done on the main queue: past this point members are
                // touched. If the vocabulary is gone, the completion is not called either.
                if (alive.expired()) {
                    return;
                }
                // Counted down for every finished build, also one that was stopped or overtaken,
                // so the number returns to 0 when nothing is running.
                --pendingActivations_;
                if (built && languageRequest_ == request) {
                    applyLanguages(std::move(*built));
                }
                // Runs whether or not the languages were applied, so it means "finished" and not
                // "active".
                if (completion) {
                    completion();
                }
            });
    });
}

SearchVocabulary::LanguageBuild
SearchVocabulary::prepareLanguageBuild(const std::vector<std::string> &codes) const {
    LanguageBuild build;
    build.codes = codes;
    // The catalog and keyword lists are shared, not copied. The build keeps them alive even if the
    // members are replaced or the vocabulary goes away.
    build.emojis = emojis_;
    build.keywords = keywordLists_;
    build.read = readLanguage_;
    build.readWordForms = readWordForms_;
    build.lemmatizerFactory = wordForms_->lemmatizerFactory();
    // Decides where base forms come from: with a lookup they are asked for below, before the task
    // starts; without one the background build makes stems itself.
    build.hasLookup = static_cast<bool>(wordForms_->lookup());
    for (const auto &code : codes) {
        const auto existing =
            std::find_if(languages_.begin(), languages_.end(),
                         [&code](const auto &index) { return index->language == code; });
        // A language that is already active is taken over with its stems, so only new ones are
        // read from disk and indexed.
        if (existing != languages_.end()) {
            build.indexed.emplace(code, *existing);
            if (const auto stems = languageStems_.find(code); stems != languageStems_.end()) {
                build.stems.emplace(code, stems->second);
            }
            continue;
        }
        auto overrides = std::make_shared<const SearchOverrides>(
            languageOverrides_ ? languageOverrides_(code) : SearchOverrides::empty());
        if (build.hasLookup) {
            build.expansionsByForm.emplace(code, expansionsByForm(*overrides, code));
        }
        build.overrides.emplace(code, std::move(overrides));
    }
    return build;
}

std::unordered_map<std::string, std::string>
SearchVocabulary::expansionsByForm(const SearchOverrides &overrides,
                                   const std::string &code) const {
    // Languages without base forms get an empty table, and wordFormExpansion then returns at once.
    const auto language = SearchLanguage::languageForCode(code);
    if (!language || !SearchLanguage::lemmaLanguage(language->code)) {
        return {};
    }
    auto [table, ambiguous] = expansionTable(overrides, [this, &language](const std::string &word) {
        return wordForms_->baseForm(word, *language);
    });
    // One event for each ambiguous form, not one for the whole language. applyLanguages does the
    // same for counts made in the background.
    for (std::size_t repeat = 0; repeat < ambiguous; ++repeat) {
        log_.record("data.expansionFormAmbiguous", Level::warning, {{"language", code}});
    }
    return table;
}

std::pair<std::unordered_map<std::string, std::string>, std::size_t>
SearchVocabulary::expansionTable(const SearchOverrides &overrides, const BaseFormOf &baseOf) {
    // Maps the folded key of each expansion, and the folded base form of that key, to the
    // expansion. If two keys share a base form but expand to "run" and "course", that form leads
    // to neither: it is removed and counted once.
    std::unordered_map<std::string, std::string> table;
    std::size_t ambiguousCount = 0;
    std::unordered_set<std::string> ambiguous;
    for (const auto &[key, expansion] : overrides.expand) { // ascending text order
        if (expansion.empty()) {
            continue;
        }
        std::vector<std::string> forms{SearchTextFolding::searchKey(key)};
        if (const auto base = baseOf(key)) {
            forms.push_back(SearchTextFolding::searchKey(*base));
        }
        for (const auto &form : forms) {
            // Without this memory a third key with the same form would find it missing from the
            // table and put it back.
            if (ambiguous.contains(form)) {
                continue;
            }
            const auto found = table.find(form);
            // The same expansion again is no conflict. That also covers a key whose base form
            // folds to the key itself.
            if (found == table.end() || found->second == expansion) {
                table[form] = expansion;
                continue;
            }
            table.erase(found);
            ambiguous.insert(form);
            ++ambiguousCount;
        }
    }
    return {std::move(table), ambiguousCount};
}

std::vector<LanguageStems::Term>
SearchVocabulary::stemmableTerms(const SearchLanguageVocabulary &vocabulary) {
    // Counts the distinct one-word labels and tags of a language, the words a lemmatizer can
    // reduce. The ordered map yields them by text, so the result does not depend on the order of
    // the entries. Shortcodes are not counted.
    std::map<std::string, std::size_t> counts;
    const auto count = [&counts](const std::string &text) {
        const auto key = SearchTextFolding::searchKey(text);
        const auto words = JoinedWordSearch::words(key);
        // The key must be one word and nothing else, so phrases and words with extra characters
        // around them are passed over.
        if (words.size() == 1 && words.front() == key) {
            // Counted under the lower-case composed text and not under the folded key, so
            // differences that folding removes still make separate terms.
            ++counts[toLower(toNfc(text))];
        }
    };
    for (const auto &[hexcode, entry] : vocabulary.entries) {
        count(entry.label);
        for (const auto &tag : entry.tags) {
            count(tag);
        }
    }
    std::vector<LanguageStems::Term> terms;
    terms.reserve(counts.size());
    for (auto &[text, number] : counts) {
        terms.push_back(LanguageStems::Term{text, number});
    }
    return terms;
}

std::optional<SearchVocabulary::BuiltLanguages>
SearchVocabulary::buildLanguages(const LanguageBuild &build, const std::stop_token &stop) {
    // Walks the codes in the order asked for, which becomes the order of precedence. Stops are
    // checked between the slow steps, and a stop anywhere discards the whole result, never leaving
    // a partial set.
    BuiltLanguages built;
    // One dictionary set per build, handed to the main thread with the result.
    std::shared_ptr<WordLemmatizing> stemmer;
    for (const auto &code : build.codes) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        if (const auto indexed = build.indexed.find(code); indexed != build.indexed.end()) {
            built.languages.push_back(indexed->second);
            if (const auto stems = build.stems.find(code); stems != build.stems.end()) {
                built.stems.emplace(code, stems->second);
            }
            continue;
        }
        const auto vocabulary = build.read ? build.read(code) : std::nullopt;
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        // A language whose vocabulary cannot be read is left out, and the rest are still built.
        if (!vocabulary) {
            continue;
        }
        const auto overrides = build.overrides.find(code);
        const auto language = SearchLanguage::languageForCode(code);
        std::unordered_map<std::string, std::string> expansions;
        // Present when the snapshot had a lookup. An empty table is used as it is and does not
        // lead to the branch below.
        if (const auto made = build.expansionsByForm.find(code);
            made != build.expansionsByForm.end()) {
            expansions = made->second;
        } else if (language && SearchLanguage::lemmaLanguage(code) && !build.hasLookup) {
            std::shared_ptr<const LanguageStems> stems;
            // The word-form table is tried first. Only if it is missing or unusable is the
            // lemmatizer created, at most once successfully for all codes of this build.
            if (auto table = build.readWordForms ? build.readWordForms(code) : std::nullopt) {
                stems = LanguageStems::fromTable(*language, std::move(*table));
            }
            if (!stems && !stemmer && build.lemmatizerFactory) {
                stemmer = build.lemmatizerFactory();
            }
            if (!stems && stemmer) {
                stems = std::make_shared<const LanguageStems>(*language, stemmer,
                                                              stemmableTerms(*vocabulary));
            }
            if (stems) {
                // Kept even if there are no overrides to expand, since applyLanguages passes the
                // stems on for reducing words in queries.
                built.stems.emplace(code, stems);
            }
            if (overrides != build.overrides.end() && overrides->second) {
                auto [table, ambiguous] = expansionTable(
                    *overrides->second, [&](const std::string &word) -> std::optional<std::string> {
                        if (!stems) {
                            return std::nullopt;
                        }
                        // Reduces with the stems just made, because the shared word forms do not
                        // receive them until the build is applied.
                        return SearchLanguageWordForms::reduced(
                            word, *language,
                            [&stems](std::string_view text) { return stems->term(text); });
                    });
                expansions = std::move(table);
                if (ambiguous > 0) {
                    // Only the count travels with the result; the events are written when it is
                    // applied.
                    built.ambiguousExpansionForms[code] = ambiguous;
                }
            }
        }
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        auto index = languageIndex(code, vocabulary->entries, *build.emojis,
                                   overrides == build.overrides.end() ? nullptr : overrides->second,
                                   std::move(expansions), stop);
        if (!index) {
            return std::nullopt;
        }
        built.languages.push_back(std::move(index));
    }
    // Made anew for each build, over reused languages as well, because its entries mix the terms
    // of all active languages.
    auto joined = makeJoinedWordSearch(*build.emojis, *build.keywords, built.languages, stop);
    if (!joined) {
        return std::nullopt;
    }
    built.joinedWordSearch = std::make_shared<const JoinedWordSearch>(std::move(*joined));
    return built;
}

std::optional<SearchVocabulary::BuiltLanguages>
SearchVocabulary::buildLanguagesCompactly(const LanguageBuild &build, const std::stop_token &stop) {
    // The files as read and the per-emoji lists of the build are freed between the tables that
    // stay; in one arena they would leave thousands of small holes that trimming cannot return.
    // Copied here, the tables lie together, and the build's arena is wholly free once `scratch`
    // goes.
    std::optional<BuiltLanguages> scratch;
    // The other thread writes into `scratch`, so this call must not return before that thread has
    // finished; the next line reads the result.
    runOnShortLivedThread([&] { scratch = buildLanguages(build, stop); });
    if (!scratch) {
        return std::nullopt;
    }
    BuiltLanguages built;
    for (const auto &index : scratch->languages) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        // An index that is the very one already active was not allocated by this build, so it is
        // shared on. Comparing pointers tells it from a new one, which is copied.
        const auto reused =
            index->language ? build.indexed.find(*index->language) : build.indexed.end();
        built.languages.push_back(
            reused != build.indexed.end() && reused->second == index ? index : index->copied());
    }
    for (const auto &[code, stems] : scratch->stems) {
        const auto reused = build.stems.find(code);
        built.stems.emplace(code, reused != build.stems.end() && reused->second == stems
                                      ? stems
                                      : std::make_shared<const LanguageStems>(*stems));
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    if (scratch->joinedWordSearch) {
        built.joinedWordSearch =
            std::make_shared<const JoinedWordSearch>(*scratch->joinedWordSearch);
    }
    built.ambiguousExpansionForms = std::move(scratch->ambiguousExpansionForms);
    return built;
}

void SearchVocabulary::applyLanguages(BuiltLanguages built) {
    // The index order, the joined-word search and the stems come from one build and are replaced
    // together in one call on the main queue, so no lookup there sees a mix of old and new
    // languages.
    languages_ = std::move(built.languages);
    joinedWordSearch_ = std::move(built.joinedWordSearch);
    languageStems_ = std::move(built.stems);
    // Needs the new stems in place, so that query words are reduced with the same stems that made
    // the expansion tables.
    wordForms_->useStems(languageStems_);
    for (const auto &[code, count] : built.ambiguousExpansionForms) {
        for (std::size_t repeat = 0; repeat < count; ++repeat) {
            log_.record("data.expansionFormAmbiguous", Level::warning, {{"language", code}});
        }
    }
    // Raised after the tables are swapped and before the notice goes out, so a listener that
    // reacts at once sees the new number and the new languages.
    ++languagesVersion_;
    std::string codes;
    for (const auto &code : activeLanguageCodes()) {
        codes += (codes.empty() ? "" : ",") + code;
    }
    log_.record("data.languagesActive", Level::info, {{"languages", codes}});
    languagesApplied_.notify();
}

std::vector<std::string> SearchVocabulary::activeLanguageCodes() const {
    std::vector<std::string> codes;
    for (const auto &index : languages_) {
        if (index->language) {
            codes.push_back(*index->language);
        }
    }
    return codes;
}

std::int64_t SearchVocabulary::languagePrecedence(const std::optional<std::string> &code) const {
    // Higher is stronger: with two active languages the first gets 2 and the second 1. English,
    // written as no code, and codes that are not active get 0.
    if (!code) {
        return 0;
    }
    const auto codes = activeLanguageCodes();
    const auto found = std::find(codes.begin(), codes.end(), *code);
    if (found == codes.end()) {
        return 0;
    }
    return static_cast<std::int64_t>(languages_.size()) - (found - codes.begin());
}

const Emoji *SearchVocabulary::emojiForHexcode(std::string_view hexcode) const {
    // The pointer leads into the shared catalog and is good as long as that is. If several records
    // have this hexcode, it is the last of them.
    const auto found = hexcodeToEmoji_.find(std::string(hexcode));
    return found == hexcodeToEmoji_.end() ? nullptr : &(*emojis_)[found->second];
}

// ---- Lookup -----------------------------------------------------------------------------------

// The verdicts of one lookup, at most one per hexcode: records sharing a hexcode share a slot.
struct SearchVocabulary::Collected {
    static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();
    std::vector<MatchVerdict> verdicts;
    std::vector<std::uint32_t> slotByEmoji; // canonical position -> index in `verdicts`
    std::vector<std::string> activeCodes;   // read once per lookup for the verdict order

    // The pointer is into `verdicts` and may dangle as soon as another verdict is appended, so it
    // must be fetched again for each spelling. The argument has to be a canonical position, not
    // just any position.
    [[nodiscard]] MatchVerdict *find(std::uint32_t canonical) {
        const auto slot = slotByEmoji[canonical];
        return slot == kNoSlot ? nullptr : &verdicts[slot];
    }
};

bool SearchVocabulary::startsWithCJK(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    // Looks at the first scalar alone. The ranges are kana with its extensions and half-width
    // forms, Han with its extensions and compatibility forms, and Hangul syllables; U+72AC, for
    // example, falls in the main Han range.
    const auto c = SearchTextFolding::firstScalar(text);
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x323AF) || (c >= 0xAC00 && c <= 0xD7AF);
}

namespace {

bool countsAsExactTagOfLength(std::string_view tagKey, std::size_t length, const Emoji &emoji) {
    // A single character is a full word only in CJK scripts. Two characters on a flag, such as
    // "de", do not count as an exact tag, so a short word does not bring up flags at the top tier.
    // Length is in characters, not bytes.
    if (length == 1) {
        return SearchVocabulary::startsWithCJK(tagKey);
    }
    const auto category = emojiCategoryForEmojibaseGroup(emoji.group.value_or(0));
    return !(category == EmojiCategory::flags && length == 2);
}

bool isLetterTagOfLength(std::string_view tagKey, std::size_t length, const Emoji &emoji) {
    // Catches a one-character tag that the exact test refuses, provided it is a letter and not on
    // a flag. A single digit is neither, so it stays at the word-start tier.
    return length == 1 &&
           SearchTextFolding::isLetterScalar(SearchTextFolding::firstScalar(tagKey)) &&
           emojiCategoryForEmojibaseGroup(emoji.group.value_or(0)) != EmojiCategory::flags &&
           !SearchVocabulary::startsWithCJK(tagKey);
}

} // namespace

bool SearchVocabulary::countsAsExactTag(std::string_view tagKey, const Emoji &emoji) {
    return countsAsExactTagOfLength(tagKey, SearchTextFolding::characterCount(tagKey), emoji);
}

bool SearchVocabulary::isLetterTag(std::string_view tagKey, const Emoji &emoji) {
    return isLetterTagOfLength(tagKey, SearchTextFolding::characterCount(tagKey), emoji);
}

bool SearchVocabulary::isSubgroupWord(std::string_view tagKey, const Emoji &emoji) const {
    if (!emoji.subgroup) {
        return false;
    }
    const auto words = subgroupWords_.find(*emoji.subgroup);
    // The key must equal a whole hyphen-separated piece of the subgroup's name. Those pieces are
    // stored as written, without folding.
    return words != subgroupWords_.end() && words->second.contains(std::string(tagKey));
}

void SearchVocabulary::addVerdicts(Collected &collected, std::uint32_t position, SearchTier tier,
                                   const std::vector<std::string> &spellings, bool isSharedTag,
                                   const std::optional<std::string> &language,
                                   const std::string &query) const {
    // Offers one verdict per spelling and keeps the best for the emoji's hexcode. The slot belongs
    // to the canonical position, but the verdict points to the record that matched: positions 3
    // and 8 with one hexcode compete, and the winner's own record is shown.
    const auto &emoji = (*emojis_)[position];
    const auto canonical = canonical_[position];
    for (const auto &spelling : spellings) {
        auto *stored = collected.find(canonical);
        if (stored == nullptr) {
            // The size before the append is the index the new verdict will have, so this must stay
            // ahead of push_back.
            collected.slotByEmoji[canonical] =
                static_cast<std::uint32_t>(collected.verdicts.size());
            collected.verdicts.push_back(
                MatchVerdict{&emoji, tier, spelling, isSharedTag, language, query});
            continue;
        }
        // The tier decides first; only equal tiers need the full (text-comparing) order.
        if (tier < stored->tier) {
            continue;
        }
        // A higher tier wins outright, and on equal tiers sortsBefore decides with the active
        // language codes. The winner overwrites in place, so slot numbers remain valid.
        MatchVerdict candidate{&emoji, tier, spelling, isSharedTag, language, query};
        if (tier > stored->tier ||
            candidate.sortsBefore(*stored, std::span<const std::string>(collected.activeCodes))) {
            *stored = std::move(candidate);
        }
    }
}

std::vector<MatchVerdict> SearchVocabulary::matches(std::string_view query, bool wholeWords,
                                                    const Scope &scope) const {
    return matches(PreparedQuery(query), wholeWords, scope);
}

std::vector<MatchVerdict> SearchVocabulary::matches(const PreparedQuery &query, bool wholeWords,
                                                    const Scope &scope) const {
    // An empty key has no first scalar to choose a list by, so nothing can match.
    if (query.key.empty()) {
        return {};
    }
    const auto indexes = indexesIn(scope);
    // Keywords belong to the English data, so a search limited to one language leaves them out.
    const bool withKeywords = scope.kind() != Scope::Kind::language;
    Collected collected;
    collected.activeCodes = activeLanguageCodes();
    collected.slotByEmoji.assign(emojis_->size(), Collected::kNoSlot);
    for (const auto &form : lookupForms(query.key, indexes, withKeywords)) {
        if (form.empty()) {
            continue;
        }
        const auto start = SearchTextFolding::firstScalar(form);
        const FormLookup lookup{form, start, wholeWords, query.text, followerOfForm(form, start)};
        // The order matters for the label limit below: shortcodes and tags of this form count
        // towards it, its keywords do not yet. Verdicts of earlier forms count in full.
        collectShortcodes(collected, lookup, indexes);
        collectTags(collected, lookup, indexes);
        // Labels only fill up a short list: their words are mostly the tags' again.
        if (collected.verdicts.size() < kLabelPassVerdictLimit) {
            collectLabels(collected, lookup, indexes);
        }
        if (withKeywords) {
            collectKeywords(collected, lookup);
        }
    }
    return inTierAndCatalogOrder(std::move(collected.verdicts));
}

std::vector<const SearchVocabulary::VocabularyIndex *>
SearchVocabulary::indexesIn(const Scope &scope) const {
    // English comes first, then the active languages in order. A language scope naming one that is
    // not active gives an empty list, so nothing is found.
    std::vector<const VocabularyIndex *> indexes;
    if (scope.kind() != Scope::Kind::language) {
        indexes.push_back(english_.get());
    }
    if (scope.kind() != Scope::Kind::english) {
        for (const auto &index : languages_) {
            // The code is compared only when neither all nor English is asked for, which leaves
            // the scope that carries one.
            if (scope.kind() == Scope::Kind::all || index->language == scope.code()) {
                indexes.push_back(index.get());
            }
        }
    }
    return indexes;
}

std::vector<std::string>
SearchVocabulary::lookupForms(const std::string &key,
                              const std::vector<const VocabularyIndex *> &indexes,
                              bool withKeywords) const {
    // Without a pattern, or with a pattern that no stored term shares, the key is searched as it
    // was typed.
    std::vector<std::string> forms{key};
    // A repeated unit ("hahaha") looks up every stored term of the same pattern instead.
    if (const auto pattern = SearchTextFolding::patternRotations(key)) {
        std::set<std::string> union_;
        for (const auto *index : indexes) {
            if (const auto found = index->termsByPattern.find(*pattern);
                found != index->termsByPattern.end()) {
                union_.insert(found->second.begin(), found->second.end());
            }
        }
        if (withKeywords) {
            if (const auto found = keywordsByPattern_.find(*pattern);
                found != keywordsByPattern_.end()) {
                union_.insert(found->second.begin(), found->second.end());
            }
        }
        if (!union_.empty()) {
            // Replaces the key instead of adding to it. The set brings the forms in sorted order
            // and without repeats, even if several languages store the same term.
            forms.assign(union_.begin(), union_.end());
        }
    }
    return forms;
}

void SearchVocabulary::collectShortcodes(
    Collected &collected, const FormLookup &lookup,
    const std::vector<const VocabularyIndex *> &indexes) const {
    const auto &emojis = *emojis_;
    const auto &form = lookup.form;
    for (const auto *index : indexes) {
        // A match at a word start must begin with the form's first scalar, so this one list holds
        // all candidates and the rest of the table is not touched.
        const auto list = index->shortcodesByWordStart.find(lookup.start);
        if (list == index->shortcodesByWordStart.end()) {
            continue;
        }
        for (const auto &listed : list->second) {
            if (!mayHold(listed.followers, lookup.follower)) {
                continue;
            }
            const auto term = index->shortcodes.key(listed.term);
            // The plain search runs first because it rejects most of what the bit test let through
            // by accident, before word boundaries are examined.
            if (term.find(form) == std::string::npos) {
                continue;
            }
            if (lookup.wholeWords && !containsWholeWord(form, term)) {
                continue;
            }
            SearchTier tier;
            // Strictest first. For the form "cat", "cat" is exact, "cat face" a prefix and "black
            // cat" a word start. A term that holds the form only inside a word gets no verdict.
            if (term == form) {
                tier = SearchTier::shortcodeExact;
            } else if (term.starts_with(form)) {
                tier = SearchTier::shortcodePrefix;
            } else if (SearchTextFolding::containsAtWordStart(form, term, false)) {
                tier = SearchTier::shortcodeWordStart;
            } else {
                continue;
            }
            // A shortcode's range has one position, so the front is the whole of it; it is never
            // marked as shared.
            const auto emoji = index->shortcodes.emojisOf(listed.term).front();
            const auto *spellings =
                spellingsFor(index->spelledShortcodes, listed.term, emojis[emoji].hexcode);
            addVerdicts(collected, emoji, tier,
                        spellings ? *spellings : std::vector<std::string>{std::string(term)}, false,
                        index->language, lookup.queryText);
        }
    }
}

void SearchVocabulary::collectTags(Collected &collected, const FormLookup &lookup,
                                   const std::vector<const VocabularyIndex *> &indexes) const {
    const auto &emojis = *emojis_;
    const auto &form = lookup.form;
    for (const auto *index : indexes) {
        const auto list = index->tagsByWordStart.find(lookup.start);
        if (list == index->tagsByWordStart.end()) {
            continue;
        }
        for (const auto &listed : list->second) {
            if (!mayHold(listed.followers, lookup.follower)) {
                continue;
            }
            const auto term = index->tags.key(listed.term);
            if (term.find(form) == std::string::npos) {
                continue;
            }
            const bool exact = term == form;
            // An exact hit skips the boundary test, since the term then holds nothing but the
            // form.
            if (!exact && !SearchTextFolding::containsAtWordStart(form, term, lookup.wholeWords)) {
                continue;
            }
            const auto positions = index->tags.emojisOf(listed.term);
            const bool shared = positions.size() >= kSharedTagMinimum;
            // The length depends on the term alone, so it is counted once ahead of the loop over
            // its emoji. It is read only for exact hits, hence 0 otherwise.
            const auto length = exact ? SearchTextFolding::characterCount(term) : 0;
            for (const auto position : positions) {
                const auto &emoji = emojis[position];
                // The starting point for every hit. An exact tag that is too short to count and is
                // no letter tag either, such as a two-letter code on a flag, stays here although
                // it equals the query.
                SearchTier tier = SearchTier::tagWordStart;
                if (exact) {
                    if (countsAsExactTagOfLength(term, length, emoji)) {
                        tier = isSubgroupWord(term, emoji) ? SearchTier::tagExactInSubgroup
                                                           : SearchTier::tagExact;
                    } else if (isLetterTagOfLength(term, length, emoji)) {
                        tier = SearchTier::letterTag;
                    }
                }
                const auto *spellings =
                    spellingsFor(index->spelledTags, listed.term, emoji.hexcode);
                addVerdicts(collected, position, tier,
                            spellings ? *spellings : std::vector<std::string>{std::string(term)},
                            shared, index->language, lookup.queryText);
            }
        }
    }
}

void SearchVocabulary::collectLabels(Collected &collected, const FormLookup &lookup,
                                     const std::vector<const VocabularyIndex *> &indexes) const {
    const auto &emojis = *emojis_;
    const auto &form = lookup.form;
    for (const auto *index : indexes) {
        const auto list = index->labelsByWordStart.find(lookup.start);
        if (list == index->labelsByWordStart.end()) {
            continue;
        }
        // Both maps are filled for the same scalars in buildWordStartTables, so the entry exists
        // whenever the list above was found.
        const auto &followers = index->labelFollowersByWordStart.at(lookup.start);
        for (std::size_t listed = 0; listed < list->second.size(); ++listed) {
            if (!mayHold(followers[listed], lookup.follower)) {
                continue;
            }
            const auto position = list->second[listed];
            const auto &labelKey = index->labelKeys[position];
            if (labelKey.empty() || labelKey.find(form) == std::string::npos ||
                !SearchTextFolding::containsAtWordStart(form, labelKey, lookup.wholeWords)) {
                continue;
            }
            const auto &emoji = emojis[position];
            // A label only speaks for an emoji that nothing else has found; any other tier stands,
            // even one from an earlier form. Labels of different languages do compete with each
            // other in addVerdicts.
            if (const auto *existing = collected.find(canonical_[position]);
                existing != nullptr && existing->tier != SearchTier::label) {
                continue;
            }
            // Language indexes store their own label text, whereas for English it is read from the
            // record.
            const auto &term = index->language ? index->labels[position] : emoji.label;
            addVerdicts(collected, position, SearchTier::label, {term}, false, index->language,
                        lookup.queryText);
        }
    }
}

void SearchVocabulary::collectKeywords(Collected &collected, const FormLookup &lookup) const {
    const auto &emojis = *emojis_;
    const auto &form = lookup.form;
    const auto list = keywordsByWordStart_.find(lookup.start);
    if (list == keywordsByWordStart_.end()) {
        return;
    }
    for (const auto &listed : list->second) {
        if (!mayHold(listed.followers, lookup.follower)) {
            continue;
        }
        const auto term = keywordTerms_.key(listed.term);
        if (term.find(form) == std::string::npos ||
            !SearchTextFolding::containsAtWordStart(form, term, lookup.wholeWords)) {
            continue;
        }
        for (const auto position : keywordTerms_.emojisOf(listed.term)) {
            const auto *spellings =
                spellingsFor(spelledKeywords_, listed.term, emojis[position].hexcode);
            // Keyword verdicts carry no language, which languagePrecedence treats as English.
            addVerdicts(collected, position, SearchTier::keyword,
                        spellings ? *spellings : std::vector<std::string>{std::string(term)}, false,
                        std::nullopt, lookup.queryText);
        }
    }
}

std::vector<MatchVerdict>
SearchVocabulary::inTierAndCatalogOrder(std::vector<MatchVerdict> verdicts) {
    std::sort(verdicts.begin(), verdicts.end(), [](const MatchVerdict &a, const MatchVerdict &b) {
        if (a.tier != b.tier) {
            return rawValue(a.tier) > rawValue(b.tier);
        }
        // Records without an order number go last. This test also makes the next one sound: if the
        // orders still differ, both are present and may be read.
        if (a.emoji->order.has_value() != b.emoji->order.has_value()) {
            return a.emoji->order.has_value();
        }
        if (a.emoji->order != b.emoji->order) {
            return *a.emoji->order < *b.emoji->order;
        }
        // The id settles what is left, since the sort does not keep equal elements in their
        // earlier order.
        return a.emoji->id < b.emoji->id;
    });
    return verdicts;
}

std::vector<SearchVocabulary::LanguageExpansion>
SearchVocabulary::languageExpansions(std::string_view query, bool completing) const {
    return languageExpansions(PreparedQuery(query), completing);
}

std::vector<SearchVocabulary::LanguageExpansion>
SearchVocabulary::languageExpansions(const PreparedQuery &query, bool completing) const {
    std::vector<LanguageExpansion> expansions;
    for (const auto &index : languages_) {
        // At most one expansion per active language, from the strictest source that has one: the
        // query as it stands, then its word form, and a completion of unfinished input only if the
        // caller asks for it.
        auto expansion = index->overrides->expansion(query, false);
        if (!expansion) {
            expansion = wordFormExpansion(query, *index);
        }
        if (!expansion && completing) {
            expansion = index->overrides->expansion(query, true);
        }
        if (expansion && index->language) {
            expansions.push_back(LanguageExpansion{std::move(*expansion), *index->language});
        }
    }
    return expansions;
}

std::optional<std::string> SearchVocabulary::wordFormExpansion(std::string_view query,
                                                               const VocabularyIndex &index) const {
    return wordFormExpansion(PreparedQuery(query), index);
}

std::optional<std::string> SearchVocabulary::wordFormExpansion(const PreparedQuery &query,
                                                               const VocabularyIndex &index) const {
    // Checked first so that languages without a table do not cost a base-form lookup for every
    // query.
    if (index.expansionsByForm.empty()) {
        return std::nullopt;
    }
    const auto &key = query.key;
    const auto usable = [&](const std::string &formKey) -> std::optional<std::string> {
        const auto found = index.expansionsByForm.find(formKey);
        // An expansion that folds to the query itself would only repeat the search already made,
        // so it counts as none.
        if (found != index.expansionsByForm.end() &&
            SearchTextFolding::searchKey(found->second) != key) {
            return found->second;
        }
        return std::nullopt;
    };
    // The query's own key is tried before its base form. The table holds base forms of the
    // override keys too, so two inflected forms of one word meet here although neither is the
    // base.
    if (auto direct = usable(key)) {
        return direct;
    }
    if (!index.language) {
        return std::nullopt;
    }
    const auto language = SearchLanguage::languageForCode(*index.language);
    if (!language) {
        return std::nullopt;
    }
    if (const auto base = wordForms_->baseForm(query.text, *language)) {
        return usable(SearchTextFolding::searchKey(*base));
    }
    return std::nullopt;
}

std::vector<MatchVerdict> SearchVocabulary::joinedWordMatches(std::string_view query) const {
    return joinedWordMatches(PreparedQuery(query));
}

std::vector<MatchVerdict> SearchVocabulary::joinedWordMatches(const PreparedQuery &prepared) const {
    // Repeated units such as "hahaha" are handled by pattern in the ordinary lookup and are not
    // split into words here.
    if (SearchTextFolding::patternRotations(prepared.key)) {
        return {};
    }
    const std::string_view query = prepared.text;
    std::vector<MatchVerdict> verdicts;
    const auto &emojis = *emojis_;
    for (const auto &match : joinedWordSearch_->search(query)) {
        // The match index is taken as a catalog position, so one beyond the catalog is skipped and
        // not read.
        if (match.index >= emojis.size()) {
            continue;
        }
        std::string term;
        // The words and their partial flags are read side by side, so the shorter of the two lists
        // sets the number of pieces.
        const auto pieces = std::min(match.words.size(), match.isPartial.size());
        for (std::size_t i = 0; i < pieces; ++i) {
            if (i > 0) {
                term += " + ";
            }
            term += match.words[i];
            if (match.isPartial[i]) {
                // Marks a word the query has only begun: "fire" complete and "tru" partial are
                // shown as "fire + tru…".
                term += "\u2026";
            }
        }
        // These verdicts name no language and no query text, since their words may come from
        // several languages at once. They stay in the order of the joined-word search and are not
        // sorted here.
        verdicts.push_back(MatchVerdict{&emojis[match.index], match.tier, std::move(term), false,
                                        std::nullopt, std::nullopt});
    }
    return verdicts;
}

} // namespace tavlo
