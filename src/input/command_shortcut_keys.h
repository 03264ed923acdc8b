#pragma once

#include "input/key_code_map.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tavlo {

// The keycodes of the copy shortcut (Ctrl+C) and the settings shortcut (Ctrl+comma) in the current
// layout. The fallbacks are the evdev keycodes of the US "c" and "," keys.
struct CommandShortcutKeyCodes {
    static constexpr KeyCode kDefaultCopy = 54;
    static constexpr KeyCode kDefaultSettings = 59;

    KeyCode copy = kDefaultCopy;
    KeyCode settings = kDefaultSettings;

    friend bool operator==(const CommandShortcutKeyCodes &, const CommandShortcutKeyCodes &) = default;
};

// What each keycode of one layout types with the shortcut modifier held (keys that type nothing left out).
struct CommandKeyCharacters {
    std::map<KeyCode, std::string> characters;
    friend bool operator==(const CommandKeyCharacters &, const CommandKeyCharacters &) = default;
};

// Keeps the shortcut keycodes, and the keycodes of the named keys, in step with the keyboard layout the
// user types with, and says when they change so the trigger session can republish what the keyboard
// hook needs. Main thread; the X11 layer calls `refresh()` on the main thread after a layout change.
class CommandShortcutKeys {
public:
    struct Layouts {
        std::optional<CommandKeyCharacters> current;
        std::optional<CommandKeyCharacters> asciiCapable; // the first layout that types ASCII letters
        KeyCodeMap namedKeys;
    };
    using LayoutReader = std::function<Layouts()>;

    explicit CommandShortcutKeys(LayoutReader readLayouts);
    CommandShortcutKeys(const CommandShortcutKeys &) = delete;
    CommandShortcutKeys &operator=(const CommandShortcutKeys &) = delete;

    [[nodiscard]] const CommandShortcutKeyCodes &keyCodes() const { return keyCodes_; }
    [[nodiscard]] const KeyCodeMap &namedKeys() const { return namedKeys_; }
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // Re-reads the layouts; calls the change callback only when a code changed.
    void refresh();

    // Per key: the current layout's text when all of it is ASCII, else the ASCII-capable layout's.
    [[nodiscard]] static CommandKeyCharacters mergeKeyMaps(const std::optional<CommandKeyCharacters> &current,
                                                           const std::optional<CommandKeyCharacters> &fallback);
    // The fallback when it types `text`, else the smallest keycode that does, else the fallback.
    [[nodiscard]] static KeyCode keyCode(std::string_view text, const CommandKeyCharacters &map,
                                         KeyCode fallback);

private:
    LayoutReader readLayouts_;
    CommandShortcutKeyCodes keyCodes_;
    KeyCodeMap namedKeys_;
    std::function<void()> onChange_;
};

} // namespace tavlo
