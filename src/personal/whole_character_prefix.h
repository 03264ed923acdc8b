#pragma once

#include <string_view>

namespace tavlo::detail {

// Prefix test over whole user-perceived characters: "e" is not a prefix of "é" written as "e" with
// a combining accent. An empty prefix is a prefix of everything.
[[nodiscard]] bool startsWithWholeCharacters(std::string_view text, std::string_view prefix);

} // namespace tavlo::detail
