/*
 * Works out the keycodes of the copy and settings shortcuts by merging two layouts into one key
 * map and searching it for "c" and ",". The constructor runs the first refresh() before a callback
 * can be set, so the initial codes are read through the getters. Later refreshes store the new
 * codes first and then call back.
 */
#include "input/command_shortcut_keys.h"

#include "foundation/text.h"

namespace tavlo {
namespace {

[[nodiscard]] bool isAsciiText(const std::string &text) {
    if (text.empty()) {
        return false;
    }
    // CRLF is two scalars, so the single-scalar test below would reject it.
    if (text == "\r\n") {
        return true;
    }
    const auto scalars = codePoints(text);
    return scalars.size() == 1 && scalars.front() < 0x80;
}

} // namespace

CommandShortcutKeys::CommandShortcutKeys(LayoutReader readLayouts) : readLayouts_(std::move(readLayouts)) {
    refresh();
}

CommandKeyCharacters CommandShortcutKeys::mergeKeyMaps(const std::optional<CommandKeyCharacters> &current,
                                                       const std::optional<CommandKeyCharacters> &fallback) {
    CommandKeyCharacters merged;
    if (current) {
        for (const auto &[code, text] : current->characters) {
            // A key typing a Cyrillic letter is left out, which leaves its place free for the
            // fallback layout.
            if (isAsciiText(text)) {
                merged.characters[code] = text;
            }
        }
    }
    if (fallback) {
        for (const auto &[code, text] : fallback->characters) {
            // try_emplace keeps an entry already taken from the current layout.
            merged.characters.try_emplace(code, text);
        }
    }
    return merged;
}

KeyCode CommandShortcutKeys::keyCode(std::string_view text, const CommandKeyCharacters &map, KeyCode fallback) {
    // If keys 30 and 54 both type "c", the fallback 54 wins, though the search below would meet 30
    // first.
    if (const auto it = map.characters.find(fallback); it != map.characters.end() && it->second == text) {
        return fallback;
    }
    for (const auto &[code, typed] : map.characters) { // ascending keycodes
        if (typed == text) {
            return code;
        }
    }
    return fallback;
}

void CommandShortcutKeys::refresh() {
    const auto layouts = readLayouts_ ? readLayouts_() : Layouts{};
    const auto merged = mergeKeyMaps(layouts.current, layouts.asciiCapable);
    const CommandShortcutKeyCodes codes{keyCode("c", merged, CommandShortcutKeyCodes::kDefaultCopy),
                                        keyCode(",", merged, CommandShortcutKeyCodes::kDefaultSettings)};
    if (codes == keyCodes_ && layouts.namedKeys == namedKeys_) {
        return;
    }
    keyCodes_ = codes;
    namedKeys_ = layouts.namedKeys;
    if (onChange_) {
        onChange_();
    }
}

} // namespace tavlo
