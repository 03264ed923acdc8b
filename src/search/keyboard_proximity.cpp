/*
 * Builds a model of where letters and digits sit on a keyboard layout and uses it to price typing
 * one character in place of another. The constructor turns key codes into row and column
 * positions, then computes the costs of ASCII pairs in advance. Cost queries settle equality
 * first, read the table for ASCII pairs, and compare positions for other characters. Characters
 * the layout does not place get the near cost, so missing layout knowledge never makes a typo
 * dearer.
 */
#include "search/keyboard_proximity.h"

#include "foundation/text.h"

namespace tavlo {
namespace {

// CR LF is one user-perceived character but two bytes; folding it to a line feed makes it equal to
// "\n" and lets it pass the single-byte ASCII test.
std::string_view asLineFeed(std::string_view character) {
    return character == "\r\n" ? std::string_view("\n") : character;
}

bool isAsciiCharacter(std::string_view character) {
    return character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80;
}

} // namespace

// The US-layout positional key codes, each row from left to right.
const std::array<std::vector<std::uint16_t>, KeyboardProximity::kRowCount> KeyboardProximity::keyRows{
    std::vector<std::uint16_t>{50, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24},
    std::vector<std::uint16_t>{12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30, 42},
    std::vector<std::uint16_t>{0, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39},
    std::vector<std::uint16_t>{6, 7, 8, 9, 11, 45, 46, 43, 47, 44},
};

KeyboardProximity::KeyboardProximity(std::string identifier,
                                     const std::map<std::uint16_t, std::string> &charactersByKeyCode)
    : identifier_(std::move(identifier)) {
    for (std::size_t row = 0; row < kRowCount; ++row) {
        const auto &codes = keyRows[row];
        for (std::size_t index = 0; index < codes.size(); ++index) {
            const auto found = charactersByKeyCode.find(codes[index]);
            // A skipped key still uses up its index, so the keys to its right keep their physical
            // columns.
            if (found == charactersByKeyCode.end()) {
                continue;
            }
            auto character = toLower(found->second);
            // This also rejects an empty string, which keeps the `front()` call below valid.
            if (graphemeCount(character) != 1) {
                continue;
            }
            const auto scalars = codePoints(character);
            if (!isLetterOrNumber(scalars.front())) {
                continue;
            }
            // A character produced by several keys collects one position for each of them.
            positions_[character].push_back(
                Position{rowOffsets[row] + static_cast<double>(index), static_cast<double>(row)});
        }
    }
    if (positions_.empty()) {
        return;
    }
    // Starting from the near cost covers ASCII characters without a position, matching what the
    // string lookup returns for them.
    asciiCosts_.assign(kAsciiCostCount, kNearCost);
    for (const auto &[a, aPositions] : positions_) {
        if (!isAsciiCharacter(a)) {
            continue;
        }
        for (const auto &[b, bPositions] : positions_) {
            if (!isAsciiCharacter(b)) {
                continue;
            }
            // The typed character picks the block of 128 and the intended one the slot: 'a' (97)
            // for 'b' (98) is entry 97 * 128 + 98 = 12514.
            const auto entry = static_cast<unsigned char>(a[0]) * 128u + static_cast<unsigned char>(b[0]);
            asciiCosts_[entry] = areNear(aPositions, bPositions) ? kNearCost : kFarCost;
        }
    }
}

std::shared_ptr<const KeyboardProximity> KeyboardProximity::qwerty() {
    static const auto model = [] {
        constexpr std::string_view kCharacters = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./";
        std::map<std::uint16_t, std::string> layout;
        std::size_t next = 0;
        // The characters are consumed in `keyRows` order, so the string must hold exactly one for
        // each code, 47 in all; reordering either one shifts the layout.
        for (const auto &row : keyRows) {
            for (const auto code : row) {
                layout[code] = std::string(1, kCharacters[next++]);
            }
        }
        return std::make_shared<const KeyboardProximity>("fixture.qwerty", layout);
    }();
    return model;
}

std::shared_ptr<const KeyboardProximity> KeyboardProximity::unavailable() {
    static const auto model = std::make_shared<const KeyboardProximity>(
        "unavailable", std::map<std::uint16_t, std::string>{});
    return model;
}

// One close pair of keys is enough. Squared distances are compared, which avoids a square root.
bool KeyboardProximity::areNear(const std::vector<Position> &a, const std::vector<Position> &b) const {
    for (const auto &p : a) {
        for (const auto &q : b) {
            const auto dx = p.x - q.x;
            const auto dy = p.y - q.y;
            if (dx * dx + dy * dy <= kNearDistanceSquared) {
                return true;
            }
        }
    }
    return false;
}

int KeyboardProximity::substitutionCost(std::string_view typed, std::string_view intended) const {
    typed = asLineFeed(typed);
    intended = asLineFeed(intended);
    if (typed == intended) {
        return kEqualCost;
    }
    if (isAsciiCharacter(typed) && isAsciiCharacter(intended)) {
        return asciiCost(static_cast<unsigned char>(typed[0]), static_cast<unsigned char>(intended[0]));
    }
    if (positions_.empty()) {
        return kNearCost;
    }
    const auto a = positions_.find(typed);
    const auto b = positions_.find(intended);
    if (a == positions_.end() || b == positions_.end()) {
        return kNearCost;
    }
    return areNear(a->second, b->second) ? kNearCost : kFarCost;
}

int KeyboardProximity::substitutionCost(char32_t typed, char32_t intended) const {
    if (typed == intended) {
        return kEqualCost;
    }
    if (typed < 0x80 && intended < 0x80) {
        return asciiCost(static_cast<unsigned char>(typed), static_cast<unsigned char>(intended));
    }
    // The temporaries last until the call returns, so the views stay valid throughout it.
    return substitutionCost(std::string_view(fromCodePoint(typed)),
                            std::string_view(fromCodePoint(intended)));
}

} // namespace tavlo
