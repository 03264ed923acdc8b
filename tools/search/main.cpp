// Reads one query per line on standard input and prints one JSON line per query with its ranked
// results, searched over the real resources as the picker searches them.
//
//   search [--limit N] [--languages CODES] [--resources DIR] [--defaults FILE]

#include "search_harness.h"

#include "catalog/search_language.h"
#include "search/search_ranking.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavlo::SearchBand;
using tavlo::SearchTier;

constexpr std::size_t kDefaultLimit = 30;

// These strings appear in the JSON output, both as "tier" and inside "band", so renaming one
// changes what readers of the output see. The switch has no default, which lets the compiler warn
// when an enumerator is not handled.
std::string_view tierName(SearchTier tier) {
    switch (tier) {
    case SearchTier::customAliasExact:
        return "customAliasExact";
    case SearchTier::shortcodeExact:
        return "shortcodeExact";
    case SearchTier::tagExactInSubgroup:
        return "tagExactInSubgroup";
    case SearchTier::tagExact:
        return "tagExact";
    case SearchTier::customAliasPrefix:
        return "customAliasPrefix";
    case SearchTier::shortcodePrefix:
        return "shortcodePrefix";
    case SearchTier::letterTag:
        return "letterTag";
    case SearchTier::shortcodeWordStart:
        return "shortcodeWordStart";
    case SearchTier::tagWordStart:
        return "tagWordStart";
    case SearchTier::label:
        return "label";
    case SearchTier::keyword:
        return "keyword";
    case SearchTier::joinedTerm:
        return "joinedTerm";
    case SearchTier::joinedWords:
        return "joinedWords";
    case SearchTier::joinedKeyword:
        return "joinedKeyword";
    case SearchTier::fuzzy:
        return "fuzzy";
    case SearchTier::suggestion:
        return "suggestion";
    }
    return "unknown";
}

// Only the tier kind carries a tier, so band.tier() is read in that case alone and printed with
// it, as in "tier(label)".
std::string bandName(const SearchBand &band) {
    switch (band.kind()) {
    case SearchBand::Kind::tier:
        return "tier(" + std::string(tierName(band.tier())) + ")";
    case SearchBand::Kind::wordStart:
        return "wordStart";
    case SearchBand::Kind::oneOffTag:
        return "oneOffTag";
    case SearchBand::Kind::regular:
        return "regular";
    case SearchBand::Kind::learnedChoice:
        return "learnedChoice";
    }
    return "unknown";
}

// Moves the caller's index onto the value, so the loop's own increment then lands on the next
// flag. With argc 3 and index 1 it returns argv[2] and leaves index at 2; when nothing follows,
// index stays unchanged.
std::optional<std::string> nextArgument(int &index, int argc, char **argv) {
    if (index + 1 >= argc) {
        return std::nullopt;
    }
    return std::string(argv[++index]);
}

// Writes to standard error, which keeps standard output to JSON lines, and returns the exit status
// so that main can return the call directly.
int usage(std::string_view problem) {
    std::cerr << "search: " << problem << "\n"
              << "usage: search [--limit N] [--languages CODES] [--resources DIR] [--defaults FILE]\n"
              << "  CODES: up to two secondary search languages, separated by commas (e.g. fr,de)\n";
    return 2;
}

// An empty TAVLO_RESOURCES counts as unset. The result is only a starting value, which --resources
// replaces.
std::filesystem::path defaultResources() {
    if (const auto *fromEnvironment = std::getenv("TAVLO_RESOURCES"); fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
    return TAVLO_SOURCE_RESOURCES;
}

} // namespace

int main(int argc, char **argv) {
    tavlo::SearchHarness::Options options;
    options.resources = defaultResources();
    std::size_t limit = kDefaultLimit;
    for (int index = 1; index < argc; ++index) {
        const std::string_view flag = argv[index];
        // The value is taken before the flag is recognized, so an unknown flag in last place is
        // reported as missing its value, not as unknown.
        const auto value = nextArgument(index, argc, argv);
        if (!value) {
            return usage("missing value after " + std::string(flag));
        }
        if (flag == "--limit") {
            const auto *end = value->data() + value->size();
            // Parsing has to reach the end of the text: "12x" stops at the x and is refused, and
            // "-5" is refused because an unsigned number takes no minus sign.
            if (std::from_chars(value->data(), end, limit).ptr != end) {
                return usage("--limit needs a non-negative number");
            }
        } else if (flag == "--languages") {
            std::stringstream list(*value);
            std::vector<std::string> requested;
            for (std::string code; std::getline(list, code, ',');) {
                // Empty pieces are dropped before counting, so "fr,,de" is two requested codes and
                // does not cause the notice below by itself.
                if (!code.empty()) {
                    requested.push_back(code);
                }
            }
            options.languages = tavlo::SearchLanguage::sanitizedCodes(requested);
            // A difference in size means that some codes were not kept, for example when three
            // were given. The run goes on with the remaining ones and names them.
            if (options.languages.size() != requested.size()) {
                std::cerr << "search: using languages \"";
                for (std::size_t i = 0; i < options.languages.size(); ++i) {
                    std::cerr << (i ? "," : "") << options.languages[i];
                }
                std::cerr << "\" (known codes, each once, at most two)\n";
            }
        } else if (flag == "--resources") {
            options.resources = *value;
        } else if (flag == "--defaults") {
            options.defaultsFile = *value;
        } else {
            return usage("unknown option " + std::string(flag));
        }
    }

    // Built once for all queries, and only after the options are complete, because the constructor
    // already loads the resources.
    tavlo::SearchHarness harness(options);
    // Only a warning: each input line still gets its output line, so the pairing of queries and
    // answers holds.
    if (harness.vocabulary().emojis().empty()) {
        std::cerr << "search: no emoji catalog under " << options.resources << "\n";
    }
    for (std::string query; std::getline(std::cin, query);) {
        // getline removes only the line feed, so input with CRLF endings would otherwise search
        // for a trailing carriage return.
        if (!query.empty() && query.back() == '\r') {
            query.pop_back();
        }
        // The ordered variant keeps keys in the order they are inserted, so "query" comes before
        // "results".
        auto line = nlohmann::ordered_json::object();
        line["query"] = query;
        auto results = nlohmann::ordered_json::array();
        for (const auto &result : harness.engine().search(query, limit)) {
            auto entry = nlohmann::ordered_json::object();
            entry["emoji"] = result.emoji.unicode;
            entry["id"] = result.emoji.id;
            entry["tier"] = tierName(result.tier);
            entry["band"] = bandName(result.band);
            // This key is always present, with null for no term, while the optional keys below are
            // left out when they have no value.
            entry["matchedTerm"] = result.matchedTerm ? nlohmann::ordered_json(*result.matchedTerm) : nullptr;
            entry["score"] = result.score;
            if (result.expandedQuery) {
                entry["expandedQuery"] = *result.expandedQuery;
            }
            if (result.baseWord) {
                entry["baseWord"] = *result.baseWord;
            }
            if (result.matchedLanguage) {
                entry["language"] = *result.matchedLanguage;
            }
            if (result.suggestionSource) {
                entry["suggestionSource"] = tavlo::rawValue(*result.suggestionSource);
            }
            results.push_back(std::move(entry));
        }
        line["results"] = std::move(results);
        // An indent of -1 keeps the object on one line. The query is echoed as it was read, and
        // with the default handler a byte sequence that is not UTF-8 would make dump throw; here
        // it is replaced.
        std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    return 0;
}
