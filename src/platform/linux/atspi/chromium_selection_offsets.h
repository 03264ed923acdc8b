#pragma once

#include <cstdint>
#include <string_view>

namespace tavlo {

// Chromium counts its text, caret and selection setter in code points, but reports a selection's
// ends as if each code-point offset were a UTF-16 offset into the text, counted back to code points:
// every character beyond the basic plane before an end takes one off it, and an end that lands
// inside such a character's pair is not reported at all. `reported` is one reported end,
// `leading` the text's code points from its start (at least `reported` of them); the answer is
// the code-point offset the end stands for: the UTF-16 length of the first `reported` code points.
[[nodiscard]] std::int64_t chromiumSelectionEnd(std::u32string_view leading, std::int64_t reported);

// Whether Chromium named the ends of the selection it reports (`first` and `last`, in order). A
// caret with nothing selected it reports as no selection at all; a selection with an end it cannot
// name, as one whose two ends are equal (0 and 0): then only its caret is known.
[[nodiscard]] bool chromiumPlacesSelection(std::int64_t first, std::int64_t last);

} // namespace tavlo
