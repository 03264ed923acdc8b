#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// Where the letters and digits of one keyboard layout lie, and from that the cost of typing one
// character where another was meant: 100 between neighbouring keys (or when either key is unknown),
// 150 between keys further apart, 0 for the same character. Punctuation keys keep their place in a
// row but get no position, so a mistyped punctuation mark always costs 100.
//
// Keys are numbered by the positional key codes of `keyRows` (the layout provider translates its own
// key codes into these). An immutable value; any thread.
class KeyboardProximity {
public:
    struct Position {
        double x = 0; // key widths, growing to the right
        double y = 0; // 0 number row, 1 upper letters, 2 middle letters, 3 lower letters
        friend bool operator==(const Position &, const Position &) = default;
    };

    static constexpr std::size_t kAsciiCostCount = 128 * 128;
    static constexpr std::uint8_t kEqualCost = 0;
    static constexpr std::uint8_t kNearCost = 100;
    static constexpr std::uint8_t kFarCost = 150;
    // Two keys are near when their centres are at most 1.25 key widths apart (squared).
    static constexpr double kNearDistanceSquared = 1.5625;

    static constexpr std::size_t kRowCount = 4;
    static const std::array<std::vector<std::uint16_t>, kRowCount> keyRows;
    static constexpr std::array<double, kRowCount> rowOffsets{-1.5, 0.0, 0.25, 0.75};

    KeyboardProximity(std::string identifier,
                      const std::map<std::uint16_t, std::string> &charactersByKeyCode);

    // The built-in US layout ("fixture.qwerty") and the empty model ("unavailable"); built once.
    [[nodiscard]] static std::shared_ptr<const KeyboardProximity> qwerty();
    [[nodiscard]] static std::shared_ptr<const KeyboardProximity> unavailable();

    // Cost of typing `typed` where the text has `intended`; both are single characters (grapheme
    // clusters). A carriage return followed by a line feed counts as a line feed.
    [[nodiscard]] int substitutionCost(std::string_view typed, std::string_view intended) const;
    // The fast path for two single-scalar characters.
    [[nodiscard]] int substitutionCost(char32_t typed, char32_t intended) const;
    // Table lookup for two ASCII bytes (100 when the table is empty).
    [[nodiscard]] int asciiCost(unsigned char typed, unsigned char intended) const {
        return asciiCosts_.empty() ? kNearCost : asciiCosts_[typed * 128u + intended];
    }

    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    [[nodiscard]] const std::map<std::string, std::vector<Position>, std::less<>> &positions() const {
        return positions_;
    }
    [[nodiscard]] const std::vector<std::uint8_t> &asciiCosts() const { return asciiCosts_; }

    friend bool operator==(const KeyboardProximity &, const KeyboardProximity &) = default;

private:
    [[nodiscard]] bool areNear(const std::vector<Position> &a, const std::vector<Position> &b) const;

    std::string identifier_;
    std::map<std::string, std::vector<Position>, std::less<>> positions_;
    std::vector<std::uint8_t> asciiCosts_; // empty, or kAsciiCostCount entries indexed typed*128+intended
};

} // namespace tavlo
