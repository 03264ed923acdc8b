#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// UTF-8 text helpers on ICU. Invalid UTF-8 is read with U+FFFD in place of each bad sequence;
// nothing here throws. Any thread.

[[nodiscard]] bool isValidUtf8(std::string_view text);
// Number of extended grapheme clusters ("characters" as a user counts them).
[[nodiscard]] std::size_t graphemeCount(std::string_view text);
[[nodiscard]] std::u32string codePoints(std::string_view text);
[[nodiscard]] std::string fromCodePoints(std::u32string_view codePoints);
[[nodiscard]] std::string fromCodePoint(char32_t codePoint);
[[nodiscard]] std::u16string toUtf16(std::string_view text);
[[nodiscard]] std::string fromUtf16(std::u16string_view text);
[[nodiscard]] std::size_t utf16Length(std::string_view text);

[[nodiscard]] bool isLetter(char32_t codePoint);
[[nodiscard]] bool isNumber(char32_t codePoint);
[[nodiscard]] bool isLetterOrNumber(char32_t codePoint);
[[nodiscard]] bool isWhitespace(char32_t codePoint);
// A combining mark (general categories Mn, Mc, Me).
[[nodiscard]] bool isMark(char32_t codePoint);
// A control, format, private-use, surrogate or unassigned code point (general categories Cc, Cf,
// Co, Cs, Cn): nothing a user sees as a character of its own.
[[nodiscard]] bool isOtherCategory(char32_t codePoint);
// The ICU locale id to sort and compare text for the user: the process's locale, except that the
// C locale ("en_US_POSIX", whose collation tells upper case and accents apart as letters) gives the
// root order ("") like every real locale.
[[nodiscard]] std::string userCollationLocale();
// The text without white space and line breaks at either end.
[[nodiscard]] std::string trimmedWhitespace(std::string_view text);

[[nodiscard]] std::string toNfc(std::string_view text);
[[nodiscard]] std::string toNfd(std::string_view text);
[[nodiscard]] std::string toNfkc(std::string_view text);
// Full Unicode case mapping; `locale` is an ICU locale id ("" = root, "tr" for dotted i rules).
[[nodiscard]] std::string toLower(std::string_view text, std::string_view locale = "");
[[nodiscard]] std::string toUpper(std::string_view text, std::string_view locale = "");
// Applies an ICU transform such as "NFKC; Latin-ASCII; Lower". Transforms are compiled once per id
// and cached. An id ICU does not know leaves the text unchanged.
[[nodiscard]] std::string transliterate(std::string_view text, std::string_view transformId);

// The words and grapheme clusters of a text as ICU's break iterators find them.
[[nodiscard]] std::vector<std::string> graphemeClusters(std::string_view text);
// The clusters [from, to) of graphemeClusters' answer, joined again.
[[nodiscard]] std::string joinedClusters(const std::vector<std::string> &clusters, std::size_t from,
                                         std::size_t to);

} // namespace tavlo
