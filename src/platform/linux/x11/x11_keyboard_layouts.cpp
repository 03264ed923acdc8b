/*
 * Answers two questions about the X server's keymap: what the keys type for the typing model, and
 * which keys serve the command shortcuts. Each reader builds a `Keymap` snapshot, takes the
 * effective layout from its state and looks up symbols on the first level, without modifiers. The
 * snapshot and its connection end with the call, so a later layout change needs a new read.
 */
#include "platform/linux/x11/x11_keyboard_layouts.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavlo::x11 {
namespace {

// The text a key types on its first level, or empty when it types none. Only the first symbol
// counts where a level holds several.
[[nodiscard]] std::string levelOneText(xkb_keymap *keymap, xkb_keycode_t keycode, xkb_layout_index_t layout) {
    const xkb_keysym_t *syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms);
    if (count < 1) {
        return {};
    }
    std::array<char, 16> buffer{};
    // 0 means the symbol has no character (a dead key, an arrow), a negative result that the
    // buffer is too small; a positive count includes the terminating null.
    if (xkb_keysym_to_utf8(syms[0], buffer.data(), buffer.size()) <= 0) {
        return {};
    }
    // Plain `char` may be signed: the first byte of "é", 0xC3, would then be -61, fall below 0x20
    // and be dropped as a control character.
    const auto first = static_cast<unsigned char>(buffer[0]);
    if (first < 0x20 || first == 0x7f) {
        return {}; // Return, Tab, BackSpace, Escape, Delete type control characters, not text
    }
    return buffer.data();
}

// Keys that type no text get no entry, so a missing code means "no character".
[[nodiscard]] CommandKeyCharacters layoutCharacters(xkb_keymap *keymap, xkb_layout_index_t layout) {
    CommandKeyCharacters map;
    for (auto keycode = xkb_keymap_min_keycode(keymap); keycode <= xkb_keymap_max_keycode(keymap); ++keycode) {
        if (auto text = levelOneText(keymap, keycode, layout); !text.empty()) {
            map.characters[static_cast<KeyCode>(keycode)] = std::move(text);
        }
    }
    return map;
}

// The letter "a" stands for the whole alphabet. The match is on bytes, so the Cyrillic letter that
// looks the same does not count.
[[nodiscard]] bool typesAsciiLetters(const CommandKeyCharacters &map) {
    for (const auto &[code, text] : map.characters) {
        if (text == "a") {
            return true;
        }
    }
    return false;
}

// The lowest keycode whose first symbol on the first level is `wanted`; a key that gives it only
// with a modifier is not found, and `fallback` is returned.
[[nodiscard]] KeyCode keycodeFor(xkb_keymap *keymap, xkb_layout_index_t layout, xkb_keysym_t wanted, KeyCode fallback) {
    for (auto keycode = xkb_keymap_min_keycode(keymap); keycode <= xkb_keymap_max_keycode(keymap); ++keycode) {
        const xkb_keysym_t *syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms) > 0 && syms[0] == wanted) {
            return static_cast<KeyCode>(keycode);
        }
    }
    return fallback;
}

// Evdev keycodes of the main block, by the positional key numbers the proximity model lays out.
constexpr std::array<std::pair<xkb_keycode_t, std::uint16_t>, 47> kPositionOfKeycode{{
    {49, 50}, {10, 18}, {11, 19}, {12, 20}, {13, 21}, {14, 23}, {15, 22}, {16, 26}, {17, 28}, {18, 25},
    {19, 29}, {20, 27}, {21, 24},                                                   // number row
    {24, 12}, {25, 13}, {26, 14}, {27, 15}, {28, 17}, {29, 16}, {30, 32}, {31, 34}, {32, 31}, {33, 35},
    {34, 33}, {35, 30}, {51, 42},                                                   // upper letters
    {38, 0}, {39, 1}, {40, 2}, {41, 3}, {42, 5}, {43, 4}, {44, 38}, {45, 40}, {46, 37}, {47, 41}, {48, 39},
    {52, 6}, {53, 7}, {54, 8}, {55, 9}, {56, 11}, {57, 45}, {58, 46}, {59, 43}, {60, 47}, {61, 44},
}};

// Owns the connection and the xkbcommon objects made through it. Each step runs only if the one
// before succeeded, leaving the later pointers null, so `isUsable` must be checked before use.
struct Keymap {
    xcb_connection_t *connection = nullptr;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    xkb_state *state = nullptr;

    Keymap() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0 ||
            !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
            return;
        }
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const auto device = xkb_x11_get_core_keyboard_device_id(connection);
        keymap = context ? xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS)
                         : nullptr;
        state = keymap ? xkb_x11_state_new_from_device(keymap, connection, device) : nullptr;
    }
    ~Keymap() {
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
        // Unconditional, since `xcb_connect` returns an object to be released even when connecting
        // fails.
        xcb_disconnect(connection);
    }
    Keymap(const Keymap &) = delete;
    Keymap &operator=(const Keymap &) = delete;
    [[nodiscard]] bool isUsable() const { return keymap != nullptr && state != nullptr; }
};

} // namespace

// Keys are stored by position, not keycode: keycode 24 goes to position 12, with "q" in a US
// layout and "a" in a French one. Keys without text leave their position out.
std::shared_ptr<const KeyboardProximity> readTypingKeyboardLayout() {
    const Keymap keymap;
    if (!keymap.isUsable()) {
        return KeyboardProximity::unavailable();
    }
    const auto layout = xkb_state_serialize_layout(keymap.state, XKB_STATE_LAYOUT_EFFECTIVE);
    const char *name = xkb_keymap_layout_get_name(keymap.keymap, layout);
    std::map<std::uint16_t, std::string> characters;
    for (const auto &[keycode, position] : kPositionOfKeycode) {
        if (auto text = levelOneText(keymap.keymap, keycode, layout); !text.empty()) {
            characters[position] = std::move(text);
        }
    }
    return std::make_shared<const KeyboardProximity>(name != nullptr ? name : "unknown", characters);
}

CommandShortcutKeys::Layouts readCommandShortcutLayouts() {
    CommandShortcutKeys::Layouts layouts;
    const Keymap keymap;
    if (!keymap.isUsable()) {
        return layouts;
    }
    auto *map = keymap.keymap;
    const auto current = xkb_state_serialize_layout(keymap.state, XKB_STATE_LAYOUT_EFFECTIVE);
    layouts.current = layoutCharacters(map, current);
    // The lowest layout index wins, even over a current layout that has the letters too. With
    // Russian at 0 and US at 1, index 0 has no "a", so index 1 is taken. If no layout qualifies,
    // `asciiCapable` is left unset.
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(map); ++layout) {
        // The current layout was already read above, so it is copied; it must stay intact in
        // `layouts.current`, as the result is moved from below.
        auto characters = layout == current ? *layouts.current : layoutCharacters(map, layout);
        if (typesAsciiLetters(characters)) {
            layouts.asciiCapable = std::move(characters);
            break;
        }
    }
    const KeyCodeMap defaults;
    auto &named = layouts.namedKeys;
    // Named keys are looked up in the current layout, each with its own default code if absent.
    // Keypad arrows have symbols of their own, so they do not match here.
    named.leftArrow = keycodeFor(map, current, XKB_KEY_Left, defaults.leftArrow);
    named.rightArrow = keycodeFor(map, current, XKB_KEY_Right, defaults.rightArrow);
    named.downArrow = keycodeFor(map, current, XKB_KEY_Down, defaults.downArrow);
    named.upArrow = keycodeFor(map, current, XKB_KEY_Up, defaults.upArrow);
    named.enter = keycodeFor(map, current, XKB_KEY_Return, defaults.enter);
    named.returnKey = keycodeFor(map, current, XKB_KEY_KP_Enter, defaults.returnKey);
    named.escape = keycodeFor(map, current, XKB_KEY_Escape, defaults.escape);
    named.tab = keycodeFor(map, current, XKB_KEY_Tab, defaults.tab);
    // `deleteKey` is the BackSpace key; the key with the Delete symbol goes to `forwardDelete`.
    named.deleteKey = keycodeFor(map, current, XKB_KEY_BackSpace, defaults.deleteKey);
    named.forwardDelete = keycodeFor(map, current, XKB_KEY_Delete, defaults.forwardDelete);
    return layouts;
}

} // namespace tavlo::x11
