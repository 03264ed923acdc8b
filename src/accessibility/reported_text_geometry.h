#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "accessibility/accessibility_geometry.h"

namespace tavlo {

// Rules for text geometry that applications report wrongly, measured on real editors. Pure
// functions over rectangles in the program's logical pixels and texts in UTF-16 units; any thread.
//
// - KDE's editor reports its characters with the right top but no height (7x0) and a line box a few
//   pixels high: neither is a line of text, yet the top still says where the line starts.
// - A Qt 5 plain-text editor reports every character at its first line's y.
// - LibreOffice (GTK 3) reports its document as if its window's content started at the window's
//   top, while it draws it below its menu bar: its root pane, which the window does not list among
//   its children, ends the menu bar's height above the window's bottom.
// - A fast typist's next letter may be in the field before the caret is read, or known from the
//   keys before the field shows it: the trigger then stands a few letters from where the typed
//   trigger text puts it.
namespace reported_text_geometry {

// Less than this is no line of text at any size people read.
inline constexpr double kMinimumTextHeight = 6;
// The line taken for a box that tells only its line's top: a line of common UI text with its
// leading, rather too high than too low, so the picker stays clear of the line.
inline constexpr double kAssumedLineHeight = 20;
// The highest bar a toolkit draws above an embedded document (menu bars and toolbars).
inline constexpr double kMaximumBarHeight = 100;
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

// How many UTF-16 units before the caret the trigger text starts when the field and the typed
// trigger text disagree by keys in flight: `textBeforeCaret` (ending at the caret) ends with the
// trigger character and either the start of `triggerText` (its next letters are not in the field
// yet) or all of it and 1 to `kMaximumLateLetters` query characters (letters, marks, digits, "_",
// "-", "+") typed before the caret was read. None otherwise, also for an empty trigger text.
[[nodiscard]] std::optional<std::int64_t>
triggerDistanceFromCaret(std::u16string_view textBeforeCaret, std::u16string_view triggerText);

// `box` on line `lineNumber` (counted from 0) moved down to its line when the application reports
// it at the y of line 0 (`firstLineBox`, same y and height within half a pixel). A line past the
// element's bottom (the text is scrolled) is taken as the element's last line. None when the box
// is already reported on its own line.
[[nodiscard]] std::optional<ScreenRect> onItsOwnLine(const ScreenRect &box,
                                                     const ScreenRect &firstLineBox,
                                                     std::int64_t lineNumber,
                                                     const std::optional<ScreenRect> &elementFrame);

// Whether `frame` ends where the window does: an element above it in the tree then reports its
// place consistently with the window.
[[nodiscard]] bool reachesWindowBottom(const ScreenRect &frame, const ScreenRect &window);

// The shift that brings everything reported under `topLevel` (the focused element's highest
// ancestor with a frame, or the highest below one that ends where the window does) to where it is
// drawn in `window` (the window's area on the screen): a top level as wide as the window, starting
// at or above its top, that ends 1 to `kMaximumBarHeight` pixels above the window's bottom left a
// bar above its content out of its reports (LibreOffice's menu bar), and its content is drawn that
// much lower. None otherwise. Only the caller knows whether the gap is a bar left out or a sibling
// below (a status bar).
[[nodiscard]] std::optional<ScreenPoint> embeddingOffset(const ScreenRect &topLevel,
                                                         const ScreenRect &window);

} // namespace reported_text_geometry

} // namespace tavlo
