#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavlo {

// Firefox keeps its character offsets equal to UTF-16 offsets by following every character beyond
// the basic plane with a U+FEFF that stands where the second half of its pair would: "hi 👍️"
// is told as six characters, "hi 👍" U+FEFF U+FE0F. Such text is read in UTF-16 offsets once the
// padding is taken out.

// Whether `points`, read for `asked` characters, is padded that way: as many code points as asked,
// a character beyond the basic plane followed by U+FEFF, and every other such character followed by
// one too, but for a last one whose padding lies past what was read (`toTextEnd`: it was read to
// the end of the element's text, so nothing does).
[[nodiscard]] bool isAstralPadded(std::u32string_view points, std::size_t asked, bool toTextEnd);

struct UnpaddedText {
    std::u32string points;
    // What was read began with a padding (it started inside a pair), which is left out.
    bool startedInsidePair = false;
    // What was read ends with a character beyond the basic plane whose padding was not read.
    bool endsInsidePair = false;
};
// The text without its padding; `fromTextStart`: it was read from the start of the element's text,
// where no pair can begin before it.
[[nodiscard]] UnpaddedText withoutAstralPadding(std::u32string_view points, bool fromTextStart);

} // namespace tavlo
