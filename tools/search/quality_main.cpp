// Search quality over the public name lists the catalog ships with: every emoji's CLDR short name and
// its chat shortcodes, asked for as typed in full, by their first 3, 4 and 5 characters, with one
// typing slip (two neighbouring letters swapped, one letter dropped) and with their separators
// removed. For each list and kind of query it prints how often the emoji is the first result (top-1)
// and among the first five (top-5), on the program's own search path. A measuring tool, not a test:
// keep its table beside a change so that the next one can be compared.
//
//   search-quality [--languages CODES] [--resources DIR]

#include "search_harness.h"

#include "catalog/search_language.h"
#include "foundation/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLimit = 30;
constexpr std::size_t kTopFew = 5;
// Slips are made in the middle of a name, where the start still narrows the search.
constexpr std::size_t kShortestSlipped = 4;

struct Tally {
    std::size_t cases = 0;
    std::size_t first = 0;
    std::size_t topFew = 0;
};

std::string percent(std::size_t part, std::size_t whole) {
    if (whole == 0) {
        return "-";
    }
    // Integer arithmetic, so the report never follows the locale: it is compared across machines.
    const auto tenths = (part * 1000 + whole / 2) / whole;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

bool isSeparator(char32_t c) { return c == U' ' || c == U'_' || c == U'-'; }

// The queries of one kind made from one name; none when the kind does not apply to it.
std::optional<std::string> variant(std::string_view kind, const std::u32string &name) {
    if (kind == "exact") {
        return tavlo::fromCodePoints(name);
    }
    if (kind == "prefix3" || kind == "prefix4" || kind == "prefix5") {
        const auto length = static_cast<std::size_t>(kind.back() - '0');
        if (name.size() <= length) {
            return std::nullopt;
        }
        return tavlo::fromCodePoints(name.substr(0, length));
    }
    if (kind == "swap" || kind == "drop") {
        if (name.size() < kShortestSlipped) {
            return std::nullopt;
        }
        auto slipped = name;
        const auto middle = name.size() / 2;
        if (kind == "swap") {
            if (slipped[middle - 1] == slipped[middle] || isSeparator(slipped[middle - 1]) ||
                isSeparator(slipped[middle])) {
                return std::nullopt;
            }
            std::swap(slipped[middle - 1], slipped[middle]);
        } else {
            if (isSeparator(slipped[middle])) {
                return std::nullopt;
            }
            slipped.erase(middle, 1);
        }
        return tavlo::fromCodePoints(slipped);
    }
    if (kind == "joined") {
        std::u32string joined;
        std::copy_if(name.begin(), name.end(), std::back_inserter(joined), [](char32_t c) { return !isSeparator(c); });
        if (joined.size() == name.size()) {
            return std::nullopt;
        }
        return tavlo::fromCodePoints(joined);
    }
    return std::nullopt;
}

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
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string_view flag = argv[index];
        const std::string value = argv[index + 1];
        if (flag == "--languages") {
            std::stringstream list(value);
            std::vector<std::string> codes;
            for (std::string code; std::getline(list, code, ',');) {
                codes.push_back(code);
            }
            options.languages = tavlo::SearchLanguage::sanitizedCodes(codes);
        } else if (flag == "--resources") {
            options.resources = value;
        } else {
            std::cerr << "usage: search-quality [--languages CODES] [--resources DIR]\n";
            return 2;
        }
    }
    tavlo::SearchHarness harness(options);
    auto &engine = harness.engine();
    const auto &catalog = harness.catalog();
    const auto &availability = catalog.availability().value();

    const std::vector<std::string_view> kinds{"exact", "prefix3", "prefix4", "prefix5", "swap", "drop", "joined"};
    const std::vector<std::pair<std::string_view, std::function<std::vector<std::string>(const tavlo::Emoji &)>>> lists{
        {"CLDR name", [](const tavlo::Emoji &emoji) { return std::vector<std::string>{tavlo::toLower(emoji.label)}; }},
        {"shortcode", [](const tavlo::Emoji &emoji) { return emoji.shortcodes; }},
    };
    std::map<std::pair<std::string_view, std::string_view>, Tally> tallies;
    std::size_t skipped = 0;
    for (const auto &emoji : catalog.allEmojis().value()) {
        if (!availability.isAvailable(emoji.unicode)) {
            ++skipped; // cannot be drawn here, so never shown
            continue;
        }
        for (const auto &[list, names] : lists) {
            for (const auto &name : names(emoji)) {
                const auto points = tavlo::codePoints(name);
                for (const auto kind : kinds) {
                    const auto query = variant(kind, points);
                    if (!query) {
                        continue;
                    }
                    const auto results = engine.search(*query, kLimit);
                    const auto found = std::find_if(results.begin(), results.end(), [&emoji](const auto &result) {
                        return result.emoji.hexcode == emoji.hexcode;
                    });
                    auto &tally = tallies[{list, kind}];
                    ++tally.cases;
                    const auto place = static_cast<std::size_t>(found - results.begin());
                    tally.first += found != results.end() && place == 0 ? 1 : 0;
                    tally.topFew += found != results.end() && place < kTopFew ? 1 : 0;
                }
            }
        }
    }

    std::cout << "search quality, languages: en";
    for (const auto &code : options.languages) {
        std::cout << "+" << code;
    }
    std::cout << ", availability: " << harness.availabilitySource() << " (" << skipped
              << " emoji not drawable here, left out)\n";
    std::printf("%-10s %-8s %7s %8s %8s\n", "list", "query", "cases", "top-1", "top-5");
    for (const auto &[list, unused] : lists) {
        for (const auto kind : kinds) {
            const auto &tally = tallies[{list, kind}];
            std::printf("%-10s %-8s %7zu %8s %8s\n", std::string(list).c_str(), std::string(kind).c_str(), tally.cases,
                        percent(tally.first, tally.cases).c_str(), percent(tally.topFew, tally.cases).c_str());
        }
    }
    return 0;
}
