/*
 * Drives the picker controller through whole showings against fakes: searching, browsing,
 * inserting, copying, the action menu and the end. The fixture hands the controller callbacks that
 * read the fixture's own fields, so a test steers it by changing those fields before or between
 * calls. Nothing finishes by itself: an insertion stays pending until the test completes it by
 * index, unless the fake is told to complete at once, and clipboard work waits until the test runs
 * the queue. Results are read from the picker state, the fakes, the debug log and a text trace of
 * the analytics actions.
 */
#include "picker/emoji_picker_controller.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "personal/empty_search_behavior.h"
#include "personal/skin_tone_preference.h"
#include "support/decimal_comma_locale.h"
#include "support/fake_pasteboard.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "unit/picker/picker_fakes.h"
#include "unit/picker/picker_test_data.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using test::categoryID;
using test::emojiID;
using test::favoritesID;
using test::pickerEmoji;
using test::pickerResult;
using Cell = EmojiPickerState::Cell;
using Feature = AnalyticsFeature;
using Row = EmojiMenu::Row;
using MenuRequest = EmojiPickerController::MenuRequest;

const auto kSmileys = categoryID(EmojiCategory::smileysAndPeople);
const auto kAnimals = categoryID(EmojiCategory::animalsAndNature);

Cell stripCell(int number) { return Cell{std::nullopt, emojiID(number)}; }
// A grid cell names its section because a favorite can be shown twice, under favorites and under
// its category; the emoji's ID alone would not tell the two cells apart.
Cell gridCell(ExpandedEmojiSection::ID section, int number) {
    return Cell{section, emojiID(number)};
}

// A human-readable trace of the analytics actions, so expectations read as the sequence sent.
std::string describe(const UsageAnalyticsAction &action) {
    // The visitor must compile for every alternative of the variant, so the last branch catches
    // those without a text of their own, such as customization actions. A kept-open keyboard
    // insertion reads "selection ok=1 copied=0 keepOpen keyboardSelection".
    return std::visit(
        [](const auto &value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            // The parameter is a const reference, so T is the decayed type; compared undecayed, no
            // branch would match.
            if constexpr (std::is_same_v<T, UsageAnalyticsAction::PickerOpened>) {
                return "opened " + value.sessionID;
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::Feature>) {
                return "feature " + std::string(rawValue(value.feature));
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::Search>) {
                return std::string("search query=") + (value.hasQuery ? "1" : "0") +
                       " results=" + (value.hasResults ? "1" : "0");
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::Selection>) {
                std::string text = std::string("selection ok=") + (value.succeeded ? "1" : "0") +
                                   " copied=" + (value.copied ? "1" : "0");
                for (const auto feature : value.features) {
                    text += " " + std::string(rawValue(feature));
                }
                return text;
            } else if constexpr (std::is_same_v<T, UsageAnalyticsAction::PickerClosed>) {
                return "closed " + std::string(rawValue(value.end));
            } else {
                return "other";
            }
        },
        action.value);
}

class EmojiPickerControllerTest : public testing::Test {
protected:
    // Declared before the queue and the debug log, which are built on it. Controllers made by the
    // tests must not outlive these members, because their callbacks point back into the fixture.
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog debugLog{clock};
    test::RecordingInsertion insertion;
    FakePasteboard pasteboard;
    test::FakeCustomization customization;

    // Smileys 1..4 (group 0/1), animals 11..12 (group 3), symbols 21 (group 2) and 22 (group 12),
    // 31 without a group (a smiley), flags none.
    std::vector<Emoji> catalogue{
        pickerEmoji(1, 0),  pickerEmoji(2, 0),   pickerEmoji(3, 1),
        pickerEmoji(4, 1),  pickerEmoji(11, 3),  pickerEmoji(12, 3),
        pickerEmoji(21, 2), pickerEmoji(22, 12), pickerEmoji(31, std::nullopt)};
    // Handed out by reference each time it is asked for, so a test can change it while a
    // controller is alive. Without a set of supported strings, support is unknown and all emoji
    // are kept; an empty set means that none can be drawn.
    EmojiAvailability availability;
    // Feeds the favorites section of the browser. The action menu takes its facts from the
    // customization fake instead, so setting one does not change the other.
    std::vector<Emoji> favorites;
    std::set<std::string> hiddenIDs;
    // Canned results by exact query. A query without an entry finds nothing.
    std::map<std::string, std::vector<SearchResult>> answers;
    std::vector<std::pair<std::string, int>> searches;
    // How far the clock moves during one search, which is the time the controller then logs.
    std::chrono::microseconds searchDuration{0};
    std::vector<std::string> actions;
    int endActions = 0;

    // The ID "S" shows up in the trace as "opened S". Passing no ID makes a picker that reports no
    // analytics. The pointer lets a test destroy the controller while work is still pending.
    std::unique_ptr<EmojiPickerController>
    makeController(std::optional<std::string> analyticsID = "S") {
        EmojiPickerController::Services services{
            insertion,
            pasteboard,
            customization,
            debugLog,
            clock,
            queue,
            [this](std::string_view query, int limit) {
                searches.emplace_back(std::string(query), limit);
                // Moving the clock inside the callback makes the search itself appear to take
                // time; moved before or after the call, it would not be measured.
                clock.advance(searchDuration);
                // Takes a copy, so cutting it to the limit leaves the canned answer whole for the
                // next search.
                auto results = answers[std::string(query)];
                if (results.size() > static_cast<std::size_t>(limit)) {
                    results.erase(results.begin() + limit, results.end());
                }
                return results;
            },
            [this]() -> const EmojiAvailability & { return availability; },
            [this]() -> const std::vector<Emoji> & { return catalogue; },
            [this] { return favorites; },
            [this](std::vector<Emoji> emojis) {
                std::vector<Emoji> visible;
                for (const auto &emoji : emojis) {
                    if (!hiddenIDs.contains(emoji.id)) {
                        visible.push_back(emoji);
                    }
                }
                return visible;
            },
            [this](const UsageAnalyticsAction &action) { actions.push_back(describe(action)); },
        };
        // The evidence and the application come back in the insertion requests, where tests
        // compare them.
        EmojiPickerController::ReplacementTarget target{std::nullopt,
                                                        TriggerTextEvidence::capturedKeystrokes,
                                                        std::string("org.example.Editor")};
        return std::make_unique<EmojiPickerController>(std::move(services), std::move(target),
                                                       std::move(analyticsID));
    }

    EmojiPickerController::EndAction endAction() {
        return [this] { ++endActions; };
    }

    // The catalogue's record when it has one, so that results carry the catalogue's groups.
    [[nodiscard]] Emoji catalogEmoji(int number) const {
        const auto id = emojiID(number);
        for (const auto &emoji : catalogue) {
            if (emoji.id == id) {
                return emoji;
            }
        }
        return pickerEmoji(number);
    }

    [[nodiscard]] std::vector<SearchResult> results(const std::vector<int> &numbers,
                                                    SearchTier tier = SearchTier::label) const {
        std::vector<SearchResult> list;
        for (const auto number : numbers) {
            list.push_back(pickerResult(catalogEmoji(number), tier));
        }
        return list;
    }

    // The category is read only when the section is not favorites, because the favorites section
    // has none to dereference.
    static std::vector<std::string> sectionIDs(const std::vector<ExpandedEmojiSection> &sections) {
        std::vector<std::string> ids;
        for (const auto &section : sections) {
            ids.push_back(section.id.isFavorites()
                              ? "favorites"
                              : std::string(rawValue(*section.id.categoryValue())));
        }
        return ids;
    }

    static std::vector<std::string> emojiIDs(const std::vector<SearchResult> &list) {
        std::vector<std::string> ids;
        for (const auto &result : list) {
            ids.push_back(result.emoji.id);
        }
        return ids;
    }

    static std::vector<std::string> ids(const std::vector<int> &numbers) {
        std::vector<std::string> list;
        for (const auto number : numbers) {
            list.push_back(emojiID(number));
        }
        return list;
    }

    // Walks backwards, since a test may search more than once and other events may follow. Empty
    // if no search was logged.
    [[nodiscard]] std::optional<DebugEvent> lastSearchEvent() const {
        const auto events = debugLog.snapshot();
        for (auto event = events.rbegin(); event != events.rend(); ++event) {
            if (event->name == "search") {
                return *event;
            }
        }
        return std::nullopt;
    }

    static std::string field(const DebugEvent &event, const std::string &key) {
        for (const auto &entry : event.fields) {
            if (entry.key == key) {
                return entry.value;
            }
        }
        // A visible marker, so that an absent key can't be mistaken for an empty value.
        return "<missing>";
    }
};

// ---- Search and strip -------------------------------------------------------------------------

struct AvailabilityCase {
    // The supported strings are emoji texts such as "u1", while the expected values are IDs such
    // as "emoji_e1": availability is decided by what is drawn, not by the ID.
    std::string name;
    std::optional<std::unordered_set<std::string>> supported;
    std::vector<std::string> expected;
};

class EmojiPickerControllerAvailabilityTest : public EmojiPickerControllerTest,
                                              public testing::WithParamInterface<AvailabilityCase> {
};

TEST_P(EmojiPickerControllerAvailabilityTest, StripKeepsOnlyEmojiTheSystemCanDraw) {
    availability.supportedStrings = GetParam().supported;
    answers["cat"] = results({1, 2, 3});
    auto controller = makeController();
    controller->search("cat");
    EXPECT_EQ(emojiIDs(controller->state().suggestions().value()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiPickerControllerAvailabilityTest,
    testing::Values(
        AvailabilityCase{"unknownKeepsAll", std::nullopt, {"emoji_e1", "emoji_e2", "emoji_e3"}},
        AvailabilityCase{"emptyDropsAll", std::unordered_set<std::string>{}, {}},
        AvailabilityCase{
            "partial", std::unordered_set<std::string>{"u1", "u3"}, {"emoji_e1", "emoji_e3"}}),
    [](const auto &row) { return row.param.name; });

// The strip asks for 30 results and puts the focus on the first one. Building the controller has
// already reported "opened S", so the search comes second in the trace. The empty query has no
// canned answer and reports neither a query nor results.
TEST_F(EmojiPickerControllerTest, SearchFillsStripAsksForThirtyAndReportsSearch) {
    answers["ca"] = results({1, 2});
    auto controller = makeController();
    controller->search("ca");

    EXPECT_EQ(searches, (std::vector<std::pair<std::string, int>>{{"ca", 30}}));
    EXPECT_EQ(controller->state().filterText().value(), "ca");
    EXPECT_EQ(controller->state().focusedCell().value(), stripCell(1));
    EXPECT_EQ(actions, (std::vector<std::string>{"opened S", "search query=1 results=1"}));

    controller->search("");
    EXPECT_EQ(actions.back(), "search query=0 results=0");
}

// Six results go in: three with an exact tag and one each of keyword, fuzzy and exact alias. Tiers
// are counted, the largest count first, and the three single ones stand in the order their results
// came in. 12340 microseconds are 12.34 ms, logged with one decimal as 12.3. The query length is 4
// although the accented letter takes more than one byte.
TEST_F(EmojiPickerControllerTest, SearchIsLoggedWithTierCodesTimingAndOnlyLengthsOfSensitiveText) {
    searchDuration = 12340us;
    auto list = results({1, 2, 3, 4, 11, 12});
    list[0].tier = SearchTier::tagExact;
    list[1].tier = SearchTier::keyword;
    list[2].tier = SearchTier::tagExact;
    list[3].tier = SearchTier::fuzzy;
    list[4].tier = SearchTier::customAliasExact;
    list[5].tier = SearchTier::tagExact;
    answers["café"] = list;
    auto controller = makeController();
    controller->search("café");

    const auto event = lastSearchEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->level, DebugEvent::Level::info);
    // Some fields are read by index below, so their number and order are part of what is checked.
    ASSERT_EQ(event->fields.size(), 6U);
    EXPECT_EQ(event->fields[0].key, "queryLen");
    EXPECT_EQ(field(*event, "queryLen"), "4");
    EXPECT_EQ(field(*event, "results"), "6");
    EXPECT_EQ(field(*event, "tiers"), "M5×3,M10×1,M9×1,M1×1");
    EXPECT_EQ(field(*event, "ms"), "12.3");
    EXPECT_TRUE(event->fields[4].isSensitive);
    EXPECT_EQ(event->fields[4].key, "query");
    EXPECT_EQ(event->fields[5].key, "top");
    EXPECT_EQ(event->fields[5].value, "u1u2u3u4u11") << "five results at most";
}

// A German desktop sets a decimal comma; the log keeps its point.
TEST_F(EmojiPickerControllerTest, SearchTimeIsLoggedWithADecimalPointInAnyLocale) {
    // Must stay alive through the search, because the time is formatted inside that call.
    const DecimalCommaLocale german;
    if (!german.isActive()) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    searchDuration = 12340us;
    auto controller = makeController();
    controller->search("x");
    EXPECT_EQ(field(*lastSearchEvent(), "ms"), "12.3");
}

// With nothing to count, the tiers field says "none" instead of being empty, and no cell has the
// focus. The clock did not move, hence 0.0.
TEST_F(EmojiPickerControllerTest, SearchWithoutResultsLogsNone) {
    auto controller = makeController();
    controller->search("zzz");
    const auto event = lastSearchEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(field(*event, "results"), "0");
    EXPECT_EQ(field(*event, "tiers"), "none");
    EXPECT_EQ(field(*event, "ms"), "0.0");
    EXPECT_FALSE(controller->state().focusedCell().value());
}

TEST_F(EmojiPickerControllerTest, TwoFuzzyResultsCountTogether) {
    answers["x"] = results({1, 2}, SearchTier::fuzzy);
    auto controller = makeController();
    controller->search("x");
    EXPECT_EQ(field(*lastSearchEvent(), "tiers"), "M9×2");
}

struct TierCodeCase {
    std::string name;
    SearchTier tier;
    std::string code;
};

class EmojiPickerControllerTierCodeTest : public EmojiPickerControllerTest,
                                          public testing::WithParamInterface<TierCodeCase> {};

TEST_P(EmojiPickerControllerTierCodeTest, LogsTierByItsDiagnosticCode) {
    auto controller = makeController();
    // Logs directly, without a search, so the time can be given as exactly 0.25 ms. That lies
    // halfway between two results and gives 0.2, not 0.3.
    controller->logSearch("q", results({1}, GetParam().tier), 0.25);
    EXPECT_EQ(field(*lastSearchEvent(), "tiers"), GetParam().code + "×1");
    EXPECT_EQ(field(*lastSearchEvent(), "ms"), "0.2");
}

// The codes don't rise from row to row, so they can't be computed from a position. Each pair is
// pinned, and a new or moved tier must leave the existing codes as they are.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiPickerControllerTierCodeTest,
    testing::Values(TierCodeCase{"customAliasExact", SearchTier::customAliasExact, "M1"},
                    TierCodeCase{"shortcodeExact", SearchTier::shortcodeExact, "M2"},
                    TierCodeCase{"tagExactInSubgroup", SearchTier::tagExactInSubgroup, "M14"},
                    TierCodeCase{"tagExact", SearchTier::tagExact, "M5"},
                    TierCodeCase{"customAliasPrefix", SearchTier::customAliasPrefix, "M3"},
                    TierCodeCase{"shortcodePrefix", SearchTier::shortcodePrefix, "M4"},
                    TierCodeCase{"letterTag", SearchTier::letterTag, "M15"},
                    TierCodeCase{"shortcodeWordStart", SearchTier::shortcodeWordStart, "M6"},
                    TierCodeCase{"tagWordStart", SearchTier::tagWordStart, "M7"},
                    TierCodeCase{"label", SearchTier::label, "M8"},
                    TierCodeCase{"keyword", SearchTier::keyword, "M10"},
                    TierCodeCase{"joinedTerm", SearchTier::joinedTerm, "M11"},
                    TierCodeCase{"joinedWords", SearchTier::joinedWords, "M12"},
                    TierCodeCase{"joinedKeyword", SearchTier::joinedKeyword, "M13"},
                    TierCodeCase{"fuzzy", SearchTier::fuzzy, "M9"},
                    TierCodeCase{"suggestion", SearchTier::suggestion, "M0"}),
    [](const auto &row) { return row.param.name; });

// ---- Browser sections -------------------------------------------------------------------------

TEST_F(EmojiPickerControllerTest,
       EmptyQueryBrowserListsVisibleEmojiOnceInCatalogOrderWithFavoritesFirst) {
    // The sections are expected in ascending order although the list is reversed, so the order
    // can't come from the position in the vector.
    std::reverse(catalogue.begin(), catalogue.end());
    // Emoji 2 is hidden but supported, and 12 is visible but missing from the supported strings
    // below. So 2 disappears from the smileys and stays among the favorites, while 12 is gone from
    // both favorites and animals. Emoji 4 passes both filters and is listed twice, as a favorite
    // and as a smiley.
    hiddenIDs = {emojiID(2)};
    availability.supportedStrings =
        std::unordered_set<std::string>{"u1", "u2", "u3", "u4", "u11", "u21", "u22", "u31"};
    favorites = {pickerEmoji(2), pickerEmoji(12), pickerEmoji(4)};
    auto controller = makeController();

    const auto sections = controller->expandedSections("");
    EXPECT_EQ(sectionIDs(sections), (std::vector<std::string>{"favorites", "smileys_and_people",
                                                              "animals_and_nature", "symbols"}));
    EXPECT_EQ(emojiIDs(sections[0].results), ids({2, 4}))
        << "favorites keep their order, unfiltered but available";
    EXPECT_EQ(emojiIDs(sections[1].results), ids({1, 3, 4, 31})) << "no group is a smiley";
    EXPECT_EQ(emojiIDs(sections[2].results), ids({11}));
    EXPECT_EQ(emojiIDs(sections[3].results), ids({21, 22}))
        << "components and unknown groups are symbols";
    // An empty query has no match to rank, so browser entries carry the suggestion tier, and they
    // name no source.
    EXPECT_EQ(sections[1].results[0].tier, SearchTier::suggestion);
    EXPECT_FALSE(sections[1].results[0].suggestionSource);
}

TEST_F(EmojiPickerControllerTest, QueryBrowserShowsMatchingFavoritesAgainInResultOrder) {
    favorites = {pickerEmoji(1), pickerEmoji(11)};
    // With a query, favorites follow the results: 11 comes before 1 although the favorites list
    // has them the other way round. Emoji 3 is no favorite and appears twice, so only its first
    // result is kept, among the smileys.
    answers["a"] = results({11, 3, 1, 3});
    auto controller = makeController();

    const auto sections = controller->expandedSections("a");
    EXPECT_EQ(searches.back(), (std::pair<std::string, int>{"a", 30}));
    EXPECT_EQ(sectionIDs(sections),
              (std::vector<std::string>{"favorites", "smileys_and_people", "animals_and_nature"}));
    EXPECT_EQ(emojiIDs(sections[0].results), ids({11, 1}));
    EXPECT_EQ(emojiIDs(sections[1].results), ids({3, 1}))
        << "the second result for emoji 3 is dropped";

    // None of the favorites matches, so the section is left out instead of being shown empty.
    answers["b"] = results({3});
    EXPECT_EQ(sectionIDs(controller->expandedSections("b")),
              (std::vector<std::string>{"smileys_and_people"}));
}

TEST_F(EmojiPickerControllerTest, BrowserAsksForAsManyResultsAsThereAreAvailableEmoji) {
    // 40 more make 49 with the 9 of the fixture, and the browser asks for all 49. With the 9 alone
    // it asks for 30, as the previous test shows, so 30 is the lower bound.
    for (int number = 100; number < 140; ++number) {
        catalogue.push_back(pickerEmoji(number, 7));
    }
    auto controller = makeController();
    (void)controller->expandedSections("a");
    EXPECT_EQ(searches.back().second, 49);
}

TEST_F(EmojiPickerControllerTest, NoFavoritesOfferedMeansNoFavoritesSection) {
    answers["a"] = results({1});
    auto controller = makeController();
    EXPECT_EQ(sectionIDs(controller->expandedSections("")).front(), "smileys_and_people");
    EXPECT_EQ(sectionIDs(controller->expandedSections("a")),
              (std::vector<std::string>{"smileys_and_people"}));
}

TEST_F(EmojiPickerControllerTest, NothingAvailableGivesNoSections) {
    // Favorites skip the hidden filter but not this one, so the favorite is dropped too and no
    // section remains.
    availability.supportedStrings = std::unordered_set<std::string>{};
    favorites = {pickerEmoji(1)};
    auto controller = makeController();
    EXPECT_TRUE(controller->expandedSections("").empty());
}

// The strip shows 11, 1, 2 in result order, but the browser groups by category with smileys first,
// so its first cell is emoji 1. The later search ranks 12 before 2, yet 2 gets the focus for the
// same reason: the smileys section comes before the animals.
TEST_F(EmojiPickerControllerTest, ExpandBuildsSixColumnBrowserAndSearchWhileExpandedResetsFocus) {
    answers["a"] = results({11, 1, 2});
    auto controller = makeController();
    controller->search("a");
    controller->state().moveFocus(1);
    controller->expand();

    auto &state = controller->state();
    EXPECT_TRUE(state.isExpanded().value());
    EXPECT_EQ(state.gridColumns().value(), 6);
    EXPECT_EQ(state.focusedCell().value(), gridCell(kSmileys, 1));
    EXPECT_EQ(actions.back(), "feature expandedBrowser");

    state.moveFocus(1);
    answers["ab"] = results({12, 2});
    controller->search("ab");
    EXPECT_EQ(sectionIDs(state.expandedSections().value()),
              (std::vector<std::string>{"smileys_and_people", "animals_and_nature"}));
    EXPECT_EQ(state.focusedCell().value(), gridCell(kSmileys, 2));
    EXPECT_EQ(actions.back(), "search query=1 results=1");
}

// ---- End of the showing -----------------------------------------------------------------------

TEST_F(EmojiPickerControllerTest, EndingTwiceReportsOnceAndRaisesGenerationOnce) {
    auto controller = makeController();
    controller->end();
    controller->end();
    EXPECT_EQ(actions, (std::vector<std::string>{"opened S", "closed other"}));
    EXPECT_EQ(controller->generation(), 1);
    EXPECT_EQ(insertion.cancelCalls, 1);
    EXPECT_TRUE(controller->hasEnded());
}

// Goes through the steps that report in other tests (search, expand, menu, insertion, end) and
// expects an empty trace. The recorded end kind also stays at its default after a successful
// insertion, which would otherwise make it selectionFinished.
TEST_F(EmojiPickerControllerTest, PickerInOwnWindowReportsNothing) {
    answers["a"] = results({1});
    auto controller = makeController(std::nullopt);
    controller->search("a");
    controller->expand();
    EXPECT_TRUE(controller->openEmojiMenu(std::nullopt, false));
    controller->state().setEmojiMenu(std::nullopt);
    controller->insert(pickerEmoji(1), false, true, endAction());
    insertion.complete(0, true);
    controller->end();
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(controller->analyticsEnd(), AnalyticsPickerEnd::other);
}

// Recording only remembers the kind; the report goes out when the showing ends. A later kind
// doesn't replace the first, so a focus change that follows a dismissal isn't taken for the cause.
TEST_F(EmojiPickerControllerTest, FirstDefiniteEndKindWins) {
    auto controller = makeController();
    controller->recordPickerEnd(AnalyticsPickerEnd::dismissed);
    controller->recordPickerEnd(AnalyticsPickerEnd::focusChanged);
    controller->end();
    EXPECT_EQ(actions.back(), "closed dismissed");
}

// ---- Insertion --------------------------------------------------------------------------------

TEST_F(EmojiPickerControllerTest, ShiftReturnKeepsOpenLaterChoicesAppendAndPlainReturnCloses) {
    answers["ca"] = results({1, 2, 3});
    auto controller = makeController();
    controller->search("ca");

    int notInserted = 0;
    controller->insert(pickerEmoji(1), true, true, endAction(), [&] { ++notInserted; });
    ASSERT_EQ(insertion.requests.size(), 1U);
    EXPECT_EQ(insertion.requests[0].kind(), "replace");
    EXPECT_EQ(insertion.requests[0].query, "ca");
    EXPECT_EQ(insertion.requests[0].evidence, TriggerTextEvidence::capturedKeystrokes);
    EXPECT_EQ(insertion.requests[0].application, "org.example.Editor");
    insertion.complete(0, true);
    EXPECT_EQ(endActions, 0);
    EXPECT_EQ(controller->previouslySelectedEmoji(), pickerEmoji(1));

    controller->insert(pickerEmoji(2), true, true, endAction());
    EXPECT_EQ(insertion.requests[1].kind(), "append");
    EXPECT_EQ(insertion.requests[1].evidence, TriggerTextEvidence::accessibility);
    insertion.complete(1, true);

    controller->insert(pickerEmoji(3), false, true, endAction());
    EXPECT_EQ(insertion.requests[2].kind(), "append");
    insertion.complete(2, true);
    EXPECT_EQ(endActions, 1);
    EXPECT_EQ(notInserted, 0);
    controller->end();

    EXPECT_EQ(actions,
              (std::vector<std::string>{"opened S", "search query=1 results=1",
                                        "selection ok=1 copied=0 keepOpen keyboardSelection",
                                        "selection ok=1 copied=0 keepOpen keyboardSelection",
                                        "selection ok=1 copied=0 keyboardSelection",
                                        "closed selectionFinished"}));
}

// Support is checked before anything is requested, so both callbacks run within the call itself
// and no completion is awaited. No selection is reported, because none was attempted.
TEST_F(EmojiPickerControllerTest, UnavailableEmojiClosesAtOnceAndReportsNothing) {
    availability.supportedStrings = std::unordered_set<std::string>{"u1"};
    auto controller = makeController();
    int notInserted = 0;
    controller->insert(pickerEmoji(2), false, false, endAction(), [&] { ++notInserted; });
    EXPECT_EQ(notInserted, 1);
    EXPECT_EQ(endActions, 1);
    EXPECT_TRUE(insertion.requests.empty());
    EXPECT_FALSE(controller->previouslySelectedEmoji());
    EXPECT_EQ(actions, std::vector<std::string>{"opened S"});
}

// The picker closes although this choice asked to keep it open. The caller hears of the failure
// first, while the session is still running, and only then does the end action run. The failed
// emoji is not remembered as the previous selection, and the end kind stays "other".
TEST_F(EmojiPickerControllerTest, FailedInsertionClosesAndForgetsTheChoice) {
    answers["ca"] = results({1});
    auto controller = makeController();
    controller->search("ca");
    int notInserted = 0;
    controller->insert(pickerEmoji(1), true, false, endAction(), [&] {
        EXPECT_EQ(endActions, 0); // told before the session ends
        ++notInserted;
    });
    insertion.complete(0, false);

    EXPECT_EQ(notInserted, 1);
    EXPECT_EQ(endActions, 1);
    EXPECT_FALSE(controller->previouslySelectedEmoji());
    EXPECT_EQ(actions.back(), "selection ok=0 copied=0 keepOpen pointerSelection");
    EXPECT_EQ(controller->analyticsEnd(), AnalyticsPickerEnd::other);
}

// Two insertions are pending when the showing ends. Completing the first must add no report after
// the closing one and must not run the end action. The second completes when the controller is
// already destroyed, so a completion has to find out whether the controller still exists before it
// touches it.
TEST_F(EmojiPickerControllerTest, CompletionsAfterEndOrAfterControllerIsGoneDoNothing) {
    auto controller = makeController();
    controller->insert(pickerEmoji(1), false, true, endAction());
    controller->insert(pickerEmoji(2), false, true, endAction());
    controller->end();
    insertion.complete(0, true);
    EXPECT_EQ(endActions, 0);
    EXPECT_EQ(actions.back(), "closed other");

    controller.reset();
    insertion.complete(1, true);
    EXPECT_EQ(endActions, 0);
}

// The focused result is still there after the end, so it is the ended state that refuses both
// calls. The queue is run so that a clipboard write that had been scheduled anyway would show up.
TEST_F(EmojiPickerControllerTest, EndedShowingAcceptsNoMoreSelections) {
    answers["a"] = results({1});
    auto controller = makeController();
    controller->search("a");
    controller->end();
    controller->insert(pickerEmoji(1), false, true, endAction());
    EXPECT_FALSE(controller->copyFocusedEmoji(SkinTonePreference::none, endAction()));
    queue.runUntilIdle();
    EXPECT_TRUE(insertion.requests.empty());
    EXPECT_TRUE(pasteboard.copiedTexts.empty());
    EXPECT_FALSE(controller->previouslySelectedEmoji());
}

// The fake completes inside the insert call, so the end action destroys the controller while its
// own method is still on the stack. Nothing after the end action may use the controller's members.
TEST_F(EmojiPickerControllerTest, EndActionMayReleaseTheControllerDuringCompletion) {
    insertion.completeAtOnceWith = true;
    auto controller = makeController();
    controller->insert(pickerEmoji(1), false, true, [&] { controller.reset(); });
    EXPECT_FALSE(controller);
}

// ---- Copy -------------------------------------------------------------------------------------

Emoji tonedEmoji() {
    // One skin variant, for tone 5, which is the tone number of the dark preference. With that
    // preference the text becomes "u5-dark"; without a variant in use it is "u5".
    auto emoji = pickerEmoji(5);
    EmojiSkin dark;
    dark.emoji = "u5-dark";
    dark.tones = {5};
    emoji.skins = std::vector<EmojiSkin>{dark};
    return emoji;
}

// There was no search, so no cell has the focus. The false answer tells the caller that nothing
// will be copied; the queue is run to show that nothing was scheduled either.
TEST_F(EmojiPickerControllerTest, CopyWithoutFocusAnswersFalseAndLeavesClipboardAlone) {
    auto controller = makeController();
    EXPECT_FALSE(controller->canCopyFocusedEmoji());
    EXPECT_FALSE(controller->copyFocusedEmoji(SkinTonePreference::none, endAction()));
    queue.runUntilIdle();
    EXPECT_TRUE(pasteboard.copiedTexts.empty());
}

// Copying goes in steps: the clipboard write is scheduled on the queue, then the typed "th" is
// removed by a request, and the end action runs when that request completes. The clipboard
// therefore holds the emoji while the picker is still open. The report combines both results: ok
// for the removal, copied for the clipboard.
TEST_F(EmojiPickerControllerTest, FirstCopyPutsTonedEmojiOnClipboardAndRemovesTypedText) {
    answers["th"] = {pickerResult(tonedEmoji())};
    auto controller = makeController();
    controller->search("th");

    EXPECT_TRUE(controller->copyFocusedEmoji(SkinTonePreference::dark, endAction()));
    queue.runUntilIdle();
    EXPECT_EQ(pasteboard.contents(), "u5-dark");
    ASSERT_EQ(insertion.requests.size(), 1U);
    EXPECT_EQ(insertion.requests[0].kind(), "remove");
    EXPECT_EQ(insertion.requests[0].query, "th");
    EXPECT_EQ(insertion.requests[0].evidence, TriggerTextEvidence::capturedKeystrokes);
    EXPECT_EQ(endActions, 0) << "closes only when the removal has finished";

    insertion.complete(0, true);
    EXPECT_EQ(endActions, 1);
    EXPECT_FALSE(controller->previouslySelectedEmoji()) << "a copy is no selection of its own";
    EXPECT_EQ(actions.back(), "selection ok=1 copied=1 copy");
    EXPECT_EQ(controller->analyticsEnd(), AnalyticsPickerEnd::selectionFinished);
}

// The earlier insertion has already replaced the typed text, so a removal now would take away text
// that the picker didn't cause. The number of requests stays at 1, and with no removal to wait
// for, the copy ends the session as soon as the queue has run.
TEST_F(EmojiPickerControllerTest, CopyAfterKeptOpenInsertionRemovesNothingAndFinishesAtOnce) {
    answers["th"] = results({1, 2});
    auto controller = makeController();
    controller->search("th");
    controller->insert(pickerEmoji(1), true, true, endAction());
    insertion.complete(0, true);

    controller->state().moveFocus(1);
    EXPECT_TRUE(controller->copyFocusedEmoji(SkinTonePreference::none, endAction()));
    queue.runUntilIdle();
    EXPECT_EQ(pasteboard.contents(), "u2");
    EXPECT_EQ(insertion.requests.size(), 1U);
    EXPECT_EQ(endActions, 1);
    EXPECT_EQ(actions.back(), "selection ok=1 copied=1 copy");
}

// Ending cancels insertions but not the copy. What follows the copy is dropped: no removal in a
// document the picker no longer serves, no end action and no selection report after the closing
// one.
TEST_F(EmojiPickerControllerTest, CopyFinishingAfterTheShowingEndedRemovesNothing) {
    answers["th"] = results({1});
    auto controller = makeController();
    controller->search("th");
    EXPECT_TRUE(controller->copyFocusedEmoji(SkinTonePreference::none, endAction()));
    controller->end();
    queue.runUntilIdle();
    EXPECT_EQ(pasteboard.contents(), "u1") << "the user asked for the copy";
    EXPECT_TRUE(insertion.requests.empty());
    EXPECT_EQ(endActions, 0);
    EXPECT_EQ(actions.back(), "closed other");
}

TEST_F(EmojiPickerControllerTest, TonedTextTheSystemCannotDrawFallsBackToBase) {
    // Supports the base text only. The toned variant is chosen first and then checked, so the copy
    // falls back to "u5" instead of being refused.
    availability.supportedStrings = std::unordered_set<std::string>{"u5"};
    answers["th"] = {pickerResult(tonedEmoji())};
    auto controller = makeController();
    controller->search("th");
    EXPECT_TRUE(controller->copyFocusedEmoji(SkinTonePreference::dark, endAction()));
    queue.runUntilIdle();
    EXPECT_EQ(pasteboard.contents(), "u5");
}

// The clipboard was written before the removal failed, so copied stays 1 while ok is 0. The picker
// closes all the same, but the end kind is not selectionFinished.
TEST_F(EmojiPickerControllerTest, FailedRemovalStillCopiesAndCloses) {
    answers["th"] = results({1});
    auto controller = makeController();
    controller->search("th");
    EXPECT_TRUE(controller->copyFocusedEmoji(SkinTonePreference::none, endAction()));
    queue.runUntilIdle();
    insertion.complete(0, false);
    EXPECT_EQ(pasteboard.contents(), "u1");
    EXPECT_EQ(endActions, 1);
    EXPECT_EQ(actions.back(), "selection ok=0 copied=1 copy");
    EXPECT_EQ(controller->analyticsEnd(), AnalyticsPickerEnd::other);
}

TEST_F(EmojiPickerControllerTest, CopyOfUnavailableFocusedEmojiAnswersFalse) {
    answers["th"] = results({1});
    auto controller = makeController();
    controller->search("th");
    EXPECT_TRUE(controller->canCopyFocusedEmoji());
    // Changes the support after the search, with the cell still focused. Both calls must therefore
    // check at the moment they are asked and not rely on what the search let through.
    availability.supportedStrings = std::unordered_set<std::string>{};
    EXPECT_FALSE(controller->canCopyFocusedEmoji());
    EXPECT_FALSE(controller->copyFocusedEmoji(SkinTonePreference::none, endAction()));
    queue.runUntilIdle();
    EXPECT_TRUE(pasteboard.copiedTexts.empty());
}

// ---- Selection features -----------------------------------------------------------------------

struct FeatureCase {
    std::string name;
    std::string query;
    // Where a suggestion for the empty query came from; a row can set it on a result for a typed
    // query too, to show that it is then not counted.
    std::optional<EmptySearchBehavior> source;
    SearchTier tier;
    std::optional<std::string> language;
    bool expandToFavorites;
    // Empty when the way of choosing is unknown; neither the keyboard nor the pointer feature is
    // then expected.
    std::optional<bool> viaKeyboard;
    bool keepOpen;
    std::set<Feature> expected;
};

class EmojiPickerControllerFeatureTest : public EmojiPickerControllerTest,
                                         public testing::WithParamInterface<FeatureCase> {};

TEST_P(EmojiPickerControllerFeatureTest, NamesWhatLedToTheSelection) {
    const auto &row = GetParam();
    auto result = pickerResult(pickerEmoji(1), row.tier);
    result.suggestionSource = row.source;
    result.matchedLanguage = row.language;
    answers[row.query] = {result};
    // Makes the emoji a favorite in each row, so that expanding starts in the favorites section.
    // Rows that expect no favorites feature also prove that being a favorite is not enough: the
    // selection must come from there.
    favorites = {pickerEmoji(1)};
    auto controller = makeController();
    controller->search(row.query);
    if (row.expandToFavorites) {
        controller->expand();
        ASSERT_EQ(controller->state().focusedCell().value(), gridCell(favoritesID(), 1));
    }
    EXPECT_EQ(controller->selectionFeatures(pickerEmoji(1), row.viaKeyboard, row.keepOpen),
              row.expected);
}

// Each row isolates one origin. The alias row has a popular source, yet only the alias is named.
// The language row has no input method, so the language is its only feature. The last row is
// expanded with the focus in the favorites section, which adds both the expanded and the favorites
// feature.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmojiPickerControllerFeatureTest,
    testing::Values(FeatureCase{"emptyQueryFavorite",
                                "",
                                EmptySearchBehavior::favorites,
                                SearchTier::suggestion,
                                std::nullopt,
                                false,
                                true,
                                false,
                                {Feature::keyboardSelection, Feature::favoritesSelection}},
                    FeatureCase{"emptyQueryFrequent",
                                "",
                                EmptySearchBehavior::frequentlyUsed,
                                SearchTier::suggestion,
                                std::nullopt,
                                false,
                                false,
                                false,
                                {Feature::pointerSelection, Feature::frequentlyUsedSelection}},
                    FeatureCase{
                        "emptyQueryPopularKeptOpen",
                        "",
                        EmptySearchBehavior::popular,
                        SearchTier::suggestion,
                        std::nullopt,
                        false,
                        true,
                        true,
                        {Feature::keyboardSelection, Feature::keepOpen, Feature::popularSelection}},
                    FeatureCase{"customAliasNoSource",
                                "pa",
                                EmptySearchBehavior::popular,
                                SearchTier::customAliasPrefix,
                                std::nullopt,
                                false,
                                true,
                                false,
                                {Feature::keyboardSelection, Feature::customAliasSelection}},
                    FeatureCase{"otherLanguage",
                                "gato",
                                std::nullopt,
                                SearchTier::label,
                                std::string("es"),
                                false,
                                std::nullopt,
                                false,
                                {Feature::otherLanguageSelection}},
                    FeatureCase{"expandedFavoritesNoSource",
                                "",
                                EmptySearchBehavior::favorites,
                                SearchTier::suggestion,
                                std::nullopt,
                                true,
                                true,
                                false,
                                {Feature::keyboardSelection, Feature::expandedSelection,
                                 Feature::favoritesSelection}}),
    [](const auto &row) { return row.param.name; });

// ---- Action menu ------------------------------------------------------------------------------

class EmojiPickerControllerMenuTest : public EmojiPickerControllerTest {
protected:
    // Belongs to the derived fixture, so it is destroyed before the base members that its
    // callbacks read.
    std::unique_ptr<EmojiPickerController> controller;

    // Leaves emoji 1, 2 and 3 in the strip with the focus on the first. The trace already holds
    // the opening and one search, which is why tests look at its last entry or compare its size.
    void SetUp() override {
        answers["a"] = results({1, 2, 3});
        controller = makeController();
        controller->search("a");
    }
    EmojiPickerState &state() { return controller->state(); }
    // Needs an open menu: with none, the optional dereferenced here is empty.
    std::optional<Row> highlighted() { return state().emojiMenu().value()->highlightedRow; }
};

// Emoji 9 is not among the results, and a browser cell is not on screen while the picker is
// compact. A refused call reports nothing, so the search is still the last action. A successful
// one moves the focus to the menu's cell; with false as second argument no row starts highlighted.
TEST_F(EmojiPickerControllerMenuTest, OpensOnlyForVisibleCellsOfDisplayedEmoji) {
    EXPECT_FALSE(controller->openEmojiMenu(stripCell(9), true));
    EXPECT_FALSE(controller->openEmojiMenu(gridCell(kSmileys, 1), true))
        << "browser cell while compact";
    EXPECT_EQ(actions.back(), "search query=1 results=1");

    EXPECT_TRUE(controller->openEmojiMenu(stripCell(2), false));
    EXPECT_EQ(state().focusedCell().value(), stripCell(2));
    EXPECT_EQ(state().emojiMenu().value()->emoji, pickerEmoji(2));
    EXPECT_FALSE(highlighted());
    EXPECT_EQ(actions.back(), "feature emojiMenu");
}

TEST_F(EmojiPickerControllerMenuTest, FirstRowHighlightSkipsFavoriteWhenFavoritesAreFull) {
    // 100 to 129 are 30 favorites, the number at which no more can be added. The favorite row then
    // disappears and alias becomes the first row. Without a given cell the menu opens at the
    // focused one.
    for (int number = 100; number < 130; ++number) {
        customization.favoriteIDs.push_back(emojiID(number));
    }
    EXPECT_TRUE(controller->openEmojiMenu(std::nullopt, true));
    EXPECT_EQ(highlighted(), Row::alias);
    EXPECT_EQ(state().emojiMenu().value()->cell, stripCell(1));
}

// Key handling answers with a request for the window, and a false answer here means that there is
// none. Up without a highlight goes to the last row, down wraps to the first, and a sideways key
// leaves the highlight alone.
TEST_F(EmojiPickerControllerMenuTest, KeysMoveHighlightAndReturnWithoutHighlightJustCloses) {
    ASSERT_TRUE(controller->openEmojiMenu(std::nullopt, false));
    EXPECT_FALSE(controller->handleEmojiMenuKey(NavigationKey::upArrow));
    EXPECT_EQ(highlighted(), Row::copy);
    EXPECT_FALSE(controller->handleEmojiMenuKey(NavigationKey::downArrow));
    EXPECT_EQ(highlighted(), Row::favorite);
    EXPECT_FALSE(controller->handleEmojiMenuKey(NavigationKey::leftArrow));
    EXPECT_EQ(highlighted(), Row::favorite);

    // Puts back a copy of the menu without a highlight, so that Enter has no row to activate. It
    // must close the menu and not fall through to inserting the focused emoji.
    auto menu = *state().emojiMenu().value();
    menu.highlightedRow.reset();
    state().setEmojiMenu(menu);
    EXPECT_FALSE(controller->handleEmojiMenuKey(NavigationKey::enter));
    EXPECT_FALSE(state().isShowingEmojiMenu());
    EXPECT_TRUE(insertion.requests.empty());
    EXPECT_FALSE(controller->handleEmojiMenuKey(NavigationKey::escape)) << "no menu, nothing to do";
}

TEST_F(EmojiPickerControllerMenuTest, HidingAPlainEmojiHappensAtOnceAndFocusMovesToNeighbor) {
    ASSERT_TRUE(controller->openEmojiMenu(std::nullopt, false));
    const auto logged = debugLog.snapshot().size();
    const auto reported = actions.size();
    // The customization fake records the call but doesn't filter results, so the answer after
    // hiding is prepared here. It has to be set before the row is activated, because the refresh
    // searches within that call.
    answers["a"] = results({2, 3});

    EXPECT_FALSE(controller->activateEmojiMenuRow(Row::hide));
    EXPECT_EQ(customization.calls, std::vector<std::string>{"hide " + emojiID(1)});
    EXPECT_FALSE(state().isShowingEmojiMenu());
    EXPECT_EQ(emojiIDs(state().suggestions().value()), ids({2, 3}));
    // Emoji 1 was at index 0, and after the refresh emoji 2 is there.
    EXPECT_EQ(state().focusedCell().value(), stripCell(2));
    EXPECT_EQ(debugLog.snapshot().size(), logged) << "the refresh is no search";
    EXPECT_EQ(actions.size(), reported);
}

// Hiding a favorite would lose the favorite as well, so the row opens a confirmation page with
// cancel highlighted and changes nothing yet. Escape goes back one level at a time: first to the
// actions with the hide row highlighted again, then out of the menu.
TEST_F(EmojiPickerControllerMenuTest, HidingAFavoriteAsksFirstAndEscapeStepsBack) {
    customization.favoriteIDs = {emojiID(1)};
    ASSERT_TRUE(controller->openEmojiMenu(std::nullopt, true));
    EXPECT_FALSE(controller->activateEmojiMenuRow(Row::hide));
    EXPECT_EQ(state().emojiMenu().value()->page, EmojiMenu::Page::confirming(Row::hide));
    EXPECT_EQ(highlighted(), Row::cancel);
    EXPECT_FALSE(controller->activateEmojiMenuRow(Row::copy))
        << "not a row of the confirmation page";
    EXPECT_TRUE(state().isShowingEmojiMenu());

    controller->handleEmojiMenuKey(NavigationKey::escape);
    EXPECT_EQ(state().emojiMenu().value()->page, EmojiMenu::Page::actions());
    EXPECT_EQ(highlighted(), Row::hide);
    controller->handleEmojiMenuKey(NavigationKey::escape);
    EXPECT_FALSE(state().isShowingEmojiMenu());
    EXPECT_TRUE(customization.calls.empty());
}

// Aliases call for a confirmation just as a favorite does. Emoji 2 had index 1 in 1, 2, 3; in the
// refreshed 1, 3 that index holds emoji 3, which gets the focus.
TEST_F(EmojiPickerControllerMenuTest, ConfirmingHideOfEmojiWithAliasesHidesIt) {
    customization.aliasCounts[emojiID(2)] = 2;
    ASSERT_TRUE(controller->openEmojiMenu(stripCell(2), true));
    controller->activateEmojiMenuRow(Row::hide);
    controller->handleEmojiMenuKey(NavigationKey::downArrow);
    EXPECT_EQ(highlighted(), Row::confirm);
    answers["a"] = results({1, 3});
    EXPECT_FALSE(controller->handleEmojiMenuKey(NavigationKey::returnKey));
    EXPECT_EQ(customization.calls, std::vector<std::string>{"hide " + emojiID(2)});
    EXPECT_EQ(state().focusedCell().value(), stripCell(3));
}

// Enter activates the highlighted favorite row and adds without asking. The same row on a favorite
// asks first, and cancelling returns to it, so it can be activated again and confirmed. The emoji
// stays in the results after being added, so the focus stays with it and the second menu can open
// without a given cell.
TEST_F(EmojiPickerControllerMenuTest, FavoriteRowAddsAtOnceButRemovesOnlyAfterConfirmation) {
    ASSERT_TRUE(controller->openEmojiMenu(stripCell(2), true));
    controller->handleEmojiMenuKey(NavigationKey::enter);
    EXPECT_EQ(customization.favoriteIDs, std::vector<std::string>{emojiID(2)});
    EXPECT_FALSE(state().isShowingEmojiMenu());
    EXPECT_EQ(state().focusedCell().value(), stripCell(2)) << "the changed emoji keeps the focus";

    ASSERT_TRUE(controller->openEmojiMenu(std::nullopt, true));
    controller->activateEmojiMenuRow(Row::favorite);
    EXPECT_EQ(state().emojiMenu().value()->page, EmojiMenu::Page::confirming(Row::favorite));
    controller->activateEmojiMenuRow(Row::cancel);
    EXPECT_EQ(highlighted(), Row::favorite);
    controller->activateEmojiMenuRow(Row::favorite);
    controller->activateEmojiMenuRow(Row::confirm);
    EXPECT_TRUE(customization.favoriteIDs.empty());
}

// These two rows are not carried out by the controller: it closes the menu and returns what the
// window is to do. An alias request carries its emoji, a copy request carries nothing, since
// copying works on the focused cell.
TEST_F(EmojiPickerControllerMenuTest, AliasAndCopyRowsCloseAndHandTheWindowARequest) {
    ASSERT_TRUE(controller->openEmojiMenu(stripCell(3), false));
    EXPECT_EQ(controller->activateEmojiMenuRow(Row::alias),
              MenuRequest::createAlias(pickerEmoji(3)));
    EXPECT_FALSE(state().isShowingEmojiMenu());

    ASSERT_TRUE(controller->openEmojiMenu(stripCell(3), false));
    EXPECT_EQ(controller->activateEmojiMenuRow(Row::copy), MenuRequest::copy());
    EXPECT_FALSE(state().isShowingEmojiMenu());
    EXPECT_NE(MenuRequest::copy(), MenuRequest::createAlias(pickerEmoji(3)));
}

// A row that the page doesn't offer is ignored even when it is activated directly. The menu stays
// open, unlike after a row that was carried out.
TEST_F(EmojiPickerControllerMenuTest, FavoriteRowIsInertWhenFavoritesAreFull) {
    for (int number = 100; number < 130; ++number) {
        customization.favoriteIDs.push_back(emojiID(number));
    }
    ASSERT_TRUE(controller->openEmojiMenu(std::nullopt, false));
    EXPECT_FALSE(controller->activateEmojiMenuRow(Row::favorite));
    EXPECT_TRUE(state().isShowingEmojiMenu());
    EXPECT_TRUE(customization.calls.empty());
}

// The browser shows 1 and 2 under smileys and 11 under animals, so the hidden emoji is second of
// all cells. After the refresh 1 and 11 remain and the second cell is 11: the position counts
// across sections, and the focus may move into the next one.
TEST_F(EmojiPickerControllerMenuTest, RefreshInBrowserKeepsFocusNearTheHiddenEmoji) {
    answers["a"] = results({1, 2, 11});
    controller->search("a");
    controller->expand();
    ASSERT_TRUE(controller->openEmojiMenu(gridCell(kSmileys, 2), false));
    answers["a"] = results({1, 11});
    controller->activateEmojiMenuRow(Row::hide);
    EXPECT_EQ(state().focusedCell().value(), gridCell(kAnimals, 11));
    EXPECT_EQ(sectionIDs(state().expandedSections().value()),
              (std::vector<std::string>{"smileys_and_people", "animals_and_nature"}));
}

} // namespace
} // namespace tavlo
