/*
 * Checks which key codes are chosen for the "c" and "," shortcuts, given maps from key code to
 * typed character. Each test supplies the layouts through a callback, so a changed layout can be
 * picked up by a later refresh.
 */
#include "input/command_shortcut_keys.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

CommandKeyCharacters usLayout() {
    return CommandKeyCharacters{{{38, "a"}, {54, "c"}, {55, "v"}, {59, ","}, {60, "."}}};
}

TEST(CommandShortcutKeys, UsesUsCodesOnUsLayout) {
    CommandShortcutKeys keys([] { return CommandShortcutKeys::Layouts{usLayout(), usLayout(), {}}; });
    EXPECT_EQ(keys.keyCodes(), (CommandShortcutKeyCodes{54, 59}));
}

TEST(CommandShortcutKeys, FindsKeyThatTypesCharacter) {
    // "c" on another key only; "," on two keys, neither the fallback.
    const CommandKeyCharacters moved{{{31, "c"}, {45, ","}, {44, ","}}};
    EXPECT_EQ(CommandShortcutKeys::keyCode("c", moved, 54), 31);
    // Both 44 and 45 type the comma and the fallback 59 does not, so the lower code is expected
    // although 45 is listed first.
    EXPECT_EQ(CommandShortcutKeys::keyCode(",", moved, 59), 44);
    const CommandKeyCharacters twice{{{31, "c"}, {54, "c"}}};
    // The fallback wins over the lower 31 because it types the character too.
    EXPECT_EQ(CommandShortcutKeys::keyCode("c", twice, 54), 54);
    EXPECT_EQ(CommandShortcutKeys::keyCode(",", twice, 59), 59);
}

TEST(CommandShortcutKeys, FallsBackToAsciiLayoutForNonAsciiKeys) {
    const CommandKeyCharacters cyrillic{{{54, "\xD1\x81"}, {59, "\xD0\xB1"}, {60, "."}}};
    CommandShortcutKeys keys([&] { return CommandShortcutKeys::Layouts{cyrillic, usLayout(), {}}; });
    EXPECT_EQ(keys.keyCodes(), (CommandShortcutKeyCodes{54, 59}));
    const auto merged = CommandShortcutKeys::mergeKeyMaps(cyrillic, usLayout());
    EXPECT_EQ(merged.characters.at(54), "c");
    EXPECT_EQ(merged.characters.at(60), ".");
}

TEST(CommandShortcutKeys, CallsOnChangeOnlyWhenCodesChange) {
    // Captured by reference below, so edits made here show up at the next refresh.
    auto layout = usLayout();
    KeyCodeMap named;
    CommandShortcutKeys keys([&] { return CommandShortcutKeys::Layouts{layout, std::nullopt, named}; });
    int changes = 0;
    keys.setOnChange([&] { ++changes; });
    keys.refresh();
    EXPECT_EQ(changes, 0);
    // Moves the comma from key 59 to key 51; "c" stays put, so a single changed code is enough for
    // a callback.
    layout.characters.erase(59);
    layout.characters[51] = ",";
    keys.refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(keys.keyCodes().settings, 51);
    // A named key counts as a change too, even with both character codes unchanged.
    named.escape = 66;
    keys.refresh();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(keys.namedKeys().escape, 66);
}

TEST(CommandShortcutKeys, KeepsFallbackWhenNoKeyTypesComma) {
    CommandShortcutKeys keys([] {
        return CommandShortcutKeys::Layouts{CommandKeyCharacters{{{54, "c"}}}, std::nullopt, {}};
    });
    EXPECT_EQ(keys.keyCodes().settings, CommandShortcutKeyCodes::kDefaultSettings);
}

} // namespace
} // namespace tavlo
