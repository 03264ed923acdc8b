#include "app/search_assembly/search_engine_assembly.h"
#include "input/typing_keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tavlo {
namespace {

// A layout as the X11 reader reports it: the characters of the main block, row by row.
std::shared_ptr<const KeyboardProximity> layout(std::string identifier, const std::array<std::string_view, 4> &rows) {
    std::map<std::uint16_t, std::string> characters;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto &codes = KeyboardProximity::keyRows[row];
        for (std::size_t column = 0; column < codes.size() && column < rows[row].size(); ++column) {
            characters[codes[column]] = std::string(1, rows[row][column]);
        }
    }
    return std::make_shared<const KeyboardProximity>(std::move(identifier), characters);
}

TEST(TypingKeyboardProximity, FollowsTheLayoutTheUserTypesWith) {
    const auto azerty = layout("fr", {"1234567890", "azertyuiop", "qsdfghjklm", "wxcvbn"});
    const auto qwertz = layout("de", {"1234567890", "qwertzuiop", "asdfghjkl", "yxcvbnm"});
    auto current = azerty;
    TypingKeyboard keyboard([&current] { return current; });
    const auto provider = typingKeyboardProximity(keyboard);

    ASSERT_EQ(provider(), azerty);
    // On AZERTY "a" neighbours "z" and lies far from "s"; on QWERTY it is the other way round.
    EXPECT_EQ(provider()->substitutionCost("a", "z"), KeyboardProximity::kNearCost);
    EXPECT_EQ(provider()->substitutionCost("a", "s"), KeyboardProximity::kFarCost);
    EXPECT_EQ(KeyboardProximity::qwerty()->substitutionCost("a", "s"), KeyboardProximity::kNearCost);

    current = qwertz;
    keyboard.inputSourceChanged();
    EXPECT_EQ(provider(), qwertz);
    EXPECT_EQ(provider()->substitutionCost("t", "z"), KeyboardProximity::kNearCost);

    // Without a display the reader has no key positions: the engine keeps its QWERTY table.
    current = nullptr;
    keyboard.inputSourceChanged();
    EXPECT_EQ(provider(), nullptr);
}

} // namespace
} // namespace tavlo
