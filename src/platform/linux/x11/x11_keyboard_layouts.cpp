#include "platform/linux/x11/x11_keyboard_layouts.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <optional>

namespace tavlo::x11 {
namespace {

[[nodiscard]] std::string levelOneText(xkb_keymap *keymap, xkb_keycode_t keycode, xkb_layout_index_t layout) {
    const xkb_keysym_t *syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms);
    if (count < 1) {
        return {};
    }
    std::array<char, 16> buffer{};
    if (xkb_keysym_to_utf8(syms[0], buffer.data(), buffer.size()) <= 0) {
        return {};
    }
    const auto first = static_cast<unsigned char>(buffer[0]);
    if (first < 0x20 || first == 0x7f) {
        return {}; // Return, Tab, BackSpace, Escape, Delete type control characters, not text
    }
    return buffer.data();
}

[[nodiscard]] CommandKeyCharacters layoutCharacters(xkb_keymap *keymap, xkb_layout_index_t layout) {
    CommandKeyCharacters map;
    for (auto keycode = xkb_keymap_min_keycode(keymap); keycode <= xkb_keymap_max_keycode(keymap); ++keycode) {
        if (auto text = levelOneText(keymap, keycode, layout); !text.empty()) {
            map.characters[static_cast<KeyCode>(keycode)] = std::move(text);
        }
    }
    return map;
}

[[nodiscard]] bool typesAsciiLetters(const CommandKeyCharacters &map) {
    for (const auto &[code, text] : map.characters) {
        if (text == "a") {
            return true;
        }
    }
    return false;
}

[[nodiscard]] KeyCode keycodeFor(xkb_keymap *keymap, xkb_layout_index_t layout, xkb_keysym_t wanted, KeyCode fallback) {
    for (auto keycode = xkb_keymap_min_keycode(keymap); keycode <= xkb_keymap_max_keycode(keymap); ++keycode) {
        const xkb_keysym_t *syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms) > 0 && syms[0] == wanted) {
            return static_cast<KeyCode>(keycode);
        }
    }
    return fallback;
}

} // namespace

CommandShortcutKeys::Layouts readCommandShortcutLayouts() {
    CommandShortcutKeys::Layouts layouts;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0 ||
        !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        xcb_disconnect(connection);
        return layouts;
    }
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const auto device = xkb_x11_get_core_keyboard_device_id(connection);
    xkb_keymap *keymap = context ? xkb_x11_keymap_new_from_device(context, connection, device,
                                                                 XKB_KEYMAP_COMPILE_NO_FLAGS)
                                 : nullptr;
    xkb_state *state = keymap ? xkb_x11_state_new_from_device(keymap, connection, device) : nullptr;
    if (keymap != nullptr && state != nullptr) {
        const auto current = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        layouts.current = layoutCharacters(keymap, current);
        for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout) {
            auto characters = layout == current ? *layouts.current : layoutCharacters(keymap, layout);
            if (typesAsciiLetters(characters)) {
                layouts.asciiCapable = std::move(characters);
                break;
            }
        }
        const KeyCodeMap defaults;
        auto &named = layouts.namedKeys;
        named.leftArrow = keycodeFor(keymap, current, XKB_KEY_Left, defaults.leftArrow);
        named.rightArrow = keycodeFor(keymap, current, XKB_KEY_Right, defaults.rightArrow);
        named.downArrow = keycodeFor(keymap, current, XKB_KEY_Down, defaults.downArrow);
        named.upArrow = keycodeFor(keymap, current, XKB_KEY_Up, defaults.upArrow);
        named.enter = keycodeFor(keymap, current, XKB_KEY_Return, defaults.enter);
        named.returnKey = keycodeFor(keymap, current, XKB_KEY_KP_Enter, defaults.returnKey);
        named.escape = keycodeFor(keymap, current, XKB_KEY_Escape, defaults.escape);
        named.tab = keycodeFor(keymap, current, XKB_KEY_Tab, defaults.tab);
        named.deleteKey = keycodeFor(keymap, current, XKB_KEY_BackSpace, defaults.deleteKey);
        named.forwardDelete = keycodeFor(keymap, current, XKB_KEY_Delete, defaults.forwardDelete);
    }
    if (state) xkb_state_unref(state);
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    xcb_disconnect(connection);
    return layouts;
}

} // namespace tavlo::x11
