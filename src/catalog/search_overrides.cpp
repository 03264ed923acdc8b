/*
 * Decodes curated override files and answers query expansions from them. `load` and `loadLanguage`
 * go through `loadFile`, which reads the file, calls `decode` and replaces a failure with the
 * empty value. `decode` checks the shapes and passes the raw lists to `make`, which derives the
 * normalised tables. `expansion` reads only those derived tables, so an object whose raw maps were
 * filled without `make` expands nothing. One wrong value discards the whole file, so a damaged
 * file never takes effect in part.
 */
#include "catalog/search_overrides.h"

#include <set>
#include <utility>

#include "debug_log/debug_log.h"
#include "catalog/search_language.h"
#include "foundation/file_io.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "search_text/search_text_folding.h"

namespace tavlo {

namespace {

// These two code points choose text or emoji drawing for the character before them, so texts that
// differ only here count as the same emoji.
constexpr char32_t kTextPresentationSelector = 0xFE0E;
constexpr char32_t kEmojiPresentationSelector = 0xFE0F;

std::vector<std::string> lowercased(const std::vector<std::string> &texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto &text : texts) {
        out.push_back(toLower(text));
    }
    return out;
}

// An absent or null member gives empty lists, so a file may hold just the parts it needs. One
// value of the wrong type fails the whole member, and the message names the emoji concerned.
Expected<SearchOverrides::KeywordLists, std::string> decodeLists(const Json &root,
                                                                 std::string_view member) {
    SearchOverrides::KeywordLists lists;
    const auto *value = jsonMember(root, member);
    if (value == nullptr || value->is_null()) {
        return lists;
    }
    if (!value->is_object()) {
        return makeUnexpected("\"" + std::string(member) + "\" is not an object");
    }
    for (const auto &[emoji, keywords] : value->items()) {
        auto list = jsonAsStringArray(keywords);
        if (!list) {
            return makeUnexpected("\"" + std::string(member) + "\" of \"" + emoji +
                                  "\" is not a list of strings");
        }
        lists.emplace(emoji, std::move(*list));
    }
    return lists;
}

// No `language` means the main file, the only one whose absence is worth a warning. A missing
// directory is handled like a missing file. Contents that do not decode are logged in both cases,
// with the language as a field when there is one.
SearchOverrides loadFile(const std::optional<std::filesystem::path> &directory,
                         const std::string &fileName, const std::optional<std::string> &language,
                         DebugLog &log) {
    const auto level = DebugEvent::Level::warning;
    const auto contents =
        directory ? readFile(*directory / fileName)
                  : Expected<std::string, FileError>(makeUnexpected(FileError::notFound));
    if (!contents) {
        if (!language) {
            log.record("data.overridesMissing", level);
        }
        return SearchOverrides::empty();
    }
    auto decoded = SearchOverrides::decode(*contents);
    if (!decoded) {
        DebugFields fields;
        if (language) {
            fields.emplace_back("language", *language);
        }
        fields.emplace_back("error", decoded.error());
        log.record("data.overridesUnreadable", level, fields);
        return SearchOverrides::empty();
    }
    return std::move(*decoded);
}

} // namespace

std::string strippingVariationSelectors(std::string_view text) {
    // Both selectors lie outside ASCII, so pure ASCII text can skip the round trip through code
    // points.
    if (!SearchTextFolding::containsNonASCII(text)) {
        return std::string(text);
    }
    auto points = codePoints(text);
    std::erase_if(points, [](char32_t c) {
        return c == kTextPresentationSelector || c == kEmojiPresentationSelector;
    });
    return fromCodePoints(points);
}

// The order follows the set's iteration, so callers cannot rely on it.
std::vector<std::string> searchKeys(const std::unordered_set<std::string> &texts) {
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    for (const auto &text : texts) {
        keys.push_back(SearchTextFolding::searchKey(text));
    }
    return keys;
}

SearchOverrides SearchOverrides::make(KeywordLists addLists, KeywordLists removeLists,
                                      std::map<std::string, std::string> expansions) {
    SearchOverrides overrides;
    for (const auto &[emoji, keywords] : addLists) {
        // Keys that differ only in selectors share one entry: U+2764 and U+2764 U+FE0F both append
        // to the same list. Repeated keywords stay in this list, whereas the removal set below
        // holds each once.
        auto &list = overrides.addedByEmoji[strippingVariationSelectors(emoji)];
        for (auto &keyword : lowercased(keywords)) {
            list.push_back(std::move(keyword));
        }
    }
    for (const auto &[emoji, keywords] : removeLists) {
        auto &set = overrides.removedByEmoji[strippingVariationSelectors(emoji)];
        for (auto &keyword : lowercased(keywords)) {
            set.insert(std::move(keyword));
        }
    }
    for (const auto &[query, expansion] : expansions) {
        // `emplace` keeps the first of several queries that fold to the same key; as `expansions`
        // is a sorted map, that is the one whose raw text sorts first.
        overrides.expandByKey.emplace(SearchTextFolding::searchKey(query), expansion);
    }
    // Patterns claimed by different expansions. Erasing such a pattern is not enough: with
    // expansions A, B, A, the second erases the entry and the third would put A back, making the
    // result depend on the hash map's order. Remembering the pattern here keeps it out for good.
    std::set<std::string> ambiguous;
    for (const auto &[key, expansion] : overrides.expandByKey) {
        const auto pattern = SearchTextFolding::patternRotations(key);
        if (!pattern || ambiguous.contains(*pattern)) {
            continue;
        }
        const auto [entry, inserted] = overrides.expandByPattern.emplace(*pattern, expansion);
        if (!inserted && entry->second != expansion) {
            overrides.expandByPattern.erase(entry);
            ambiguous.insert(*pattern);
        }
    }
    // Moved only now, because the loops above still read these parameters.
    overrides.add = std::move(addLists);
    overrides.remove = std::move(removeLists);
    overrides.expand = std::move(expansions);
    return overrides;
}

const SearchOverrides &SearchOverrides::empty() {
    // A function-local static is built on first use, and the language makes that safe across
    // threads.
    static const SearchOverrides kEmpty;
    return kEmpty;
}

Expected<SearchOverrides, std::string> SearchOverrides::decode(std::string_view json) {
    const auto root = parseJson(json);
    if (!root) {
        return makeUnexpected(std::string("the data is not valid JSON"));
    }
    if (!root->is_object()) {
        return makeUnexpected(std::string("the top level is not an object"));
    }
    auto addLists = decodeLists(*root, "add");
    if (!addLists) {
        return makeUnexpected(addLists.error());
    }
    auto removeLists = decodeLists(*root, "remove");
    if (!removeLists) {
        return makeUnexpected(removeLists.error());
    }
    std::map<std::string, std::string> expansions;
    if (const auto *value = jsonMember(*root, "expand"); value != nullptr && !value->is_null()) {
        if (!value->is_object()) {
            return makeUnexpected(std::string("\"expand\" is not an object"));
        }
        for (const auto &[query, expansion] : value->items()) {
            auto text = jsonAsString(expansion);
            if (!text) {
                return makeUnexpected("\"expand\" of \"" + query + "\" is not a string");
            }
            expansions.emplace(query, std::move(*text));
        }
    }
    return make(std::move(*addLists), std::move(*removeLists), std::move(expansions));
}

SearchOverrides SearchOverrides::load(const std::optional<std::filesystem::path> &resourceDirectory,
                                      DebugLog &log) {
    return loadFile(resourceDirectory, "search-overrides-en.json", std::nullopt, log);
}

SearchOverrides
SearchOverrides::loadLanguage(std::string_view code,
                              const std::optional<std::filesystem::path> &resourceDirectory,
                              DebugLog &log) {
    if (!SearchLanguage::languageForCode(code)) {
        return empty();
    }
    return loadFile(resourceDirectory, "search-overrides-" + std::string(code) + ".json",
                    std::string(code), log);
}

std::optional<std::string> SearchOverrides::expansion(std::string_view query,
                                                      bool completing) const {
    return expansion(PreparedQuery(query), completing);
}

std::optional<std::string> SearchOverrides::expansion(const PreparedQuery &query,
                                                      bool completing) const {
    const auto &key = query.key;
    // An expansion that is empty or folds to the query's own key would lead to no search or to the
    // same one again.
    const auto usable = [&key](const std::string &expansion) {
        return !expansion.empty() && SearchTextFolding::searchKey(expansion) != key;
    };
    // An exact entry that is not usable does not end the lookup; the pattern and then the
    // completion still get their turn.
    if (const auto exact = expandByKey.find(key);
        exact != expandByKey.end() && usable(exact->second)) {
        return exact->second;
    }
    if (const auto pattern = SearchTextFolding::patternRotations(key)) {
        if (const auto found = expandByPattern.find(*pattern);
            found != expandByPattern.end() && usable(found->second)) {
            return found->second;
        }
    }
    if (!completing || key.empty()) {
        return std::nullopt;
    }
    // Length is counted in graphemes because one typed character may take several bytes. For the
    // key "ha", "hah" is a candidate and "haha" is not. Unlike the lookups above, this scans the
    // whole table, so the cheap size and prefix tests come first.
    const auto length = graphemeCount(key);
    // A set, so that several longer keys with the same expansion still count as one answer. For
    // "lo", the keys "lol" to "laugh" and "lov" to "heart" give two completions and therefore no
    // result; "lol" alone would give "laugh".
    std::set<std::string> completions;
    for (const auto &[candidate, expansion] : expandByKey) {
        if (candidate.size() > key.size() && candidate.starts_with(key) &&
            graphemeCount(candidate) == length + 1) {
            completions.insert(expansion);
        }
    }
    if (completions.size() == 1 && usable(*completions.begin())) {
        return *completions.begin();
    }
    return std::nullopt;
}

} // namespace tavlo
