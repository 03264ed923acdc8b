/*
 * Covers the list of settings panes, the parsing of their raw names, and the observable requests
 * that other code uses to open a pane or hand over an emoji. The navigation test counts callbacks
 * to show that only a changed value is announced.
 */
#include "settings/settings_destination.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings_navigation.h"

namespace tavlo {
namespace {

TEST(SettingsDestination, ListsThePanesInSidebarOrderWithTheirTitles) {
    std::vector<std::string> raws;
    std::vector<std::string> titles;
    for (const auto destination : kAllSettingsDestinations) {
        raws.emplace_back(rawValue(destination));
        titles.emplace_back(title(destination));
        // Parsing must undo rawValue for each listed pane, so a pane added to one side only fails
        // here.
        EXPECT_EQ(parseSettingsDestination(rawValue(destination)), destination);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"general", "search", "appearance", "exclusions",
                                              "usage", "about"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Search", "Appearance", "Exclusions",
                                                "Usage", "About"}));
}

TEST(SettingsDestination, AcceptsOnlyTheExactLowerCaseRawValues) {
    // Parsing neither trims nor ignores case, and a name that is one letter short is refused as
    // well.
    for (const auto *raw : {"Search", "search ", "", " general", "GENERAL", "exclusion"}) {
        EXPECT_EQ(parseSettingsDestination(raw), std::nullopt) << raw;
    }
}

TEST(SettingsNavigation, AnEqualRequestNotifiesNobody) {
    SettingsNavigation navigation;
    int destinationChanges = 0;
    int emojiChanges = 0;
    const auto a = navigation.requestedDestination.observe([&](const auto &) { ++destinationChanges; });
    const auto b = navigation.pendingAliasEmoji.observe([&](const auto &) { ++emojiChanges; });

    navigation.requestedDestination.set(SettingsDestination::search);
    navigation.requestedDestination.set(SettingsDestination::search);
    // One call also shows that registering an observer does not run its callback, which would have
    // made this two.
    EXPECT_EQ(destinationChanges, 1);

    // The value starts out empty, so setting it to empty again counts as no change.
    navigation.pendingAliasEmoji.set(std::nullopt);
    EXPECT_EQ(emojiChanges, 0);
    navigation.pendingAliasEmoji.set(Emoji("1F600", "\U0001F600", "grinning face"));
    // Another record with the same id is the same emoji.
    navigation.pendingAliasEmoji.set(Emoji("1F600", "\U0001F600", "another label"));
    EXPECT_EQ(emojiChanges, 1);
    navigation.pendingAliasEmoji.set(Emoji("1F602", "\U0001F602", "joy"));
    EXPECT_EQ(emojiChanges, 2);
}

} // namespace
} // namespace tavlo
