// The keys that type a character, read from keymaps compiled from the system's layout data by name,
// as an X server compiles them.
#include "platform/linux/xkb/xkb_character_keys.h"

#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

namespace tavlo::x11 {

// Found by the test framework beside the type.
void PrintTo(const KeyLevelChord &chord, std::ostream *out) {
    *out << "{" << chord.keyCode << ", 0x" << std::hex << chord.modifiers << std::dec << "}";
}

namespace {

constexpr unsigned int kShift = 0x01;
constexpr unsigned int kCapsLock = 0x02;
constexpr unsigned int kNumLock = 0x10; // Mod2, where the layouts put NumLock
constexpr unsigned int kAltGr = 0x80;   // Mod5, where the layouts put the third level's shift
constexpr unsigned int kLocks = kCapsLock | kNumLock;

struct KeymapDeleter {
    void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};
struct ContextDeleter {
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

// A keymap as the evdev rules make it for a pc105 keyboard with these layouts ("us,de").
Keymap keymapOf(const std::string &layouts) {
    const std::unique_ptr<xkb_context, ContextDeleter> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context) {
        return nullptr;
    }
    const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), "", ""};
    return Keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

struct Row {
    const char *name;
    const char *layouts;
    std::uint32_t layout;
    const char *character;
    std::set<KeyLevelChord> keys;
};

class KeysTypingCharacterTest : public testing::TestWithParam<Row> {};

TEST_P(KeysTypingCharacterTest, FindsTheKeysAndLevelsOfTheLayout) {
    const auto &row = GetParam();
    const auto keymap = keymapOf(row.layouts);
    ASSERT_TRUE(keymap) << "no keymap for " << row.layouts;
    const auto keys = keysTypingCharacter(keymap.get(), row.layout, row.character, kLocks);
    EXPECT_EQ(keys, row.keys) << testing::PrintToString(keys);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeysTypingCharacterTest,
    testing::Values(
        Row{"ColonWithShiftOnTheSemicolonKey", "us", 0, ":", {{47, kShift}}},
        Row{"ColonWithShiftOnThePeriodKey", "de", 0, ":", {{60, kShift}}},
        Row{"ColonAloneOnTheKeyRightOfTheComma", "fr", 0, ":", {{60, 0}}},
        Row{"AtWithShiftOnTheTwoKey", "us", 0, "@", {{11, kShift}}},
        Row{"AtWithAltGrOnTheQKey", "de", 0, "@", {{24, kAltGr}}},
        Row{"AtWithAltGrOnTheZeroKeyAndTheQKey", "fr", 0, "@", {{19, kAltGr}, {38, kAltGr}}},
        Row{"TheFirstOfTwoLayouts", "us,de", 0, ":", {{47, kShift}}},
        Row{"TheSecondOfTwoLayouts", "us,de", 1, ":", {{60, kShift}}},
        // KP_Decimal: NumLock chooses it on the keypad's Delete key (the grab's NumLock variant
        // takes that); the keypad's decimal key types it on both its levels.
        Row{"PeriodAlsoOnTheKeypad", "us", 0, ".", {{60, 0}, {91, 0}, {129, 0}, {129, kShift}}},
        Row{"ACharacterTheLayoutDoesNotType", "us", 0, "\xC3\xA4", {}},
        Row{"NoCharacter", "us", 0, "", {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(KeysTypingCharacter, NoKeymapTypesNothing) {
    EXPECT_TRUE(keysTypingCharacter(nullptr, 0, ":", kLocks).empty());
}

} // namespace
} // namespace tavlo::x11
