/*
 * Finds the key and modifier pairs that type a character by searching a keymap backwards: it walks
 * the keycodes and levels of one layout, turns the keysyms of each level into UTF-8 and compares
 * the result with the character. A level that matches is expanded into the modifier sets that
 * choose it, and the result set drops duplicates. Nothing is cached, so each call scans the keymap
 * again.
 */
#include "platform/linux/xkb/xkb_character_keys.h"

#include <array>
#include <string>

#include <xkbcommon/xkbcommon.h>

namespace tavlo::x11 {
namespace {

// xkbcommon numbers the eight core modifiers first: its masks of them are the core masks.
constexpr xkb_mod_mask_t kCoreModifiers = 0xff;

// What one level of a key types, its keysyms joined as the keyboard hook joins them.
[[nodiscard]] std::string levelText(xkb_keymap *keymap, xkb_keycode_t keycode,
                                    xkb_layout_index_t layout, xkb_level_index_t level) {
    const xkb_keysym_t *syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &syms);
    return keysymsText(syms, count);
}

// The sets of modifiers that choose `level`, without the lock modifiers.
[[nodiscard]] std::set<unsigned int> levelModifiers(xkb_keymap *keymap, xkb_keycode_t keycode,
                                                    xkb_layout_index_t layout,
                                                    xkb_level_index_t level,
                                                    unsigned int lockModifiers) {
    std::array<xkb_mod_mask_t, 64> masks{};
    const auto count = xkb_keymap_key_get_mods_for_level(keymap, keycode, layout, level,
                                                         masks.data(), masks.size());
    std::set<unsigned int> sets;
    for (std::size_t i = 0; i < count; ++i) {
        // With lock modifiers 0x12, the masks 0x01 and 0x02 become 0x01 and 0, so a capital that
        // Caps Lock alone can choose also yields the bare key. Masks that become equal here merge
        // in the set.
        sets.insert(masks[i] & kCoreModifiers & ~lockModifiers);
    }
    return sets;
}

} // namespace

std::set<KeyLevelChord> keysTypingCharacter(xkb_keymap *keymap, std::uint32_t layout,
                                            std::string_view character,
                                            unsigned int lockModifiers) {
    std::set<KeyLevelChord> chords;
    // Keys such as Shift type no text, so an empty character would match their levels.
    if (keymap == nullptr || character.empty()) {
        return chords;
    }
    const auto last = xkb_keymap_max_keycode(keymap);
    for (auto keycode = xkb_keymap_min_keycode(keymap); keycode <= last && keycode <= 0xffff;
         ++keycode) {
        const auto levels = xkb_keymap_num_levels_for_key(keymap, keycode, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            if (levelText(keymap, keycode, layout, level) != character) {
                continue;
            }
            for (const auto modifiers :
                 levelModifiers(keymap, keycode, layout, level, lockModifiers)) {
                chords.insert({static_cast<KeyCode>(keycode), modifiers});
            }
        }
    }
    return chords;
}

std::string keysymsText(const std::uint32_t *syms, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::array<char, 16> buffer{};
        // The return value counts the terminating NUL: 3 for é, 0 for a keysym without text,
        // negative when the buffer is too small. Only a positive count leaves text to append.
        if (xkb_keysym_to_utf8(syms[i], buffer.data(), buffer.size()) > 0) {
            text += buffer.data();
        }
    }
    return text;
}

} // namespace tavlo::x11
