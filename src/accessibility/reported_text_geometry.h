#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "accessibility/accessibility_geometry.h"

namespace tavlo {

// Rules for text geometry that applications report wrongly, measured on real editors. Pure
// functions over rectangles in the program's logical pixels and texts in UTF-16 units; any thread.
//
// - KDE's editor reports its characters with the right top but no height (7x0) and a line box a few
//   pixels high: neither is a line of text, yet the top still says where the line starts.
// - A Qt 5 plain-text editor reports every character at its first line's y.
// - LibreOffice reports its document (everything below its root pane) where its window's content
//   starts, while it draws it below its menu bar: the root pane has its container's size but not
//   its position.
// - A fast typist's next letter may be in the field before the caret is read: the trigger then
//   stands a few letters before the caret.
namespace reported_text_geometry {

// Less than this is no line of text at any size people read.
inline constexpr double kMinimumTextHeight = 6;
// The line taken for a box that tells only its line's top: a line of common UI text with its
// leading, rather too high than too low, so the picker stays clear of the line.
inline constexpr double kAssumedLineHeight = 20;
// Letters typed after the trigger before the caret is read (a burst at 10-30 ms a key).
inline constexpr std::int64_t kMaximumLateLetters = 8;

// Whether `rect` is too thin for the text it stands for (zero height included).
[[nodiscard]] bool isThinnerThanText(const ScreenRect &rect);

// A box of finite position and width whose height is zero: it marks where its line starts.
[[nodiscard]] bool isTopOnly(const ScreenRect &rect);

// The line starting at `topOnly`'s top: as high as `lineBox` when that box starts at or above the
// top and reaches a line of text below it, else `kAssumedLineHeight`.
[[nodiscard]] ScreenRect lineBelowTop(const ScreenRect &topOnly,
                                      const std::optional<ScreenRect> &lineBox);

// How many UTF-16 units before the caret the trigger text starts when letters of the query were
// typed after it: `textBeforeCaret` (ending at the caret) ends with `triggerText` and 1 to
// `kMaximumLateLetters` query characters (letters, marks, digits, "_", "-", "+"). None otherwise,
// also for an empty trigger text.
[[nodiscard]] std::optional<std::int64_t>
triggerDistanceBehindLetters(std::u16string_view textBeforeCaret, std::u16string_view triggerText);

// `box` on line `lineNumber` (counted from 0) moved down to its line when the application reports
// it at the y of line 0 (`firstLineBox`, same y and height within half a pixel). A line past the
// element's bottom (the text is scrolled) is taken as the element's last line. None when the box
// is already reported on its own line.
[[nodiscard]] std::optional<ScreenRect> onItsOwnLine(const ScreenRect &box,
                                                     const ScreenRect &firstLineBox,
                                                     std::int64_t lineNumber,
                                                     const std::optional<ScreenRect> &elementFrame);

// The shift that brings positions reported under an element to where it is drawn: the frames run
// from the focused element up through its ancestors; the first element that has its container's
// size but not its position is reported off by the difference, and so is everything below it.
// None when every element stands where its container says.
[[nodiscard]] std::optional<ScreenPoint> embeddingOffset(std::span<const ScreenRect> framesUpward);

} // namespace reported_text_geometry

} // namespace tavlo
