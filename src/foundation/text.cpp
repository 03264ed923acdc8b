/*
 * Converts, splits, classifies and transforms UTF-8 text, mostly by way of ICU. Whole-text
 * operations turn the input into an ICU string, work on that and convert back; the scalar ones
 * decode to code points. Ill-formed bytes come out of either path as U+FFFD, so a round trip can
 * change such text. Where ICU cannot supply a normalizer, break iterator or transliterator, the
 * functions fall back to a simpler answer instead of reporting an error. The break iterator is
 * kept per thread, the transliterators are shared behind a lock.
 */
#include "foundation/text.h"

#include <map>
#include <memory>
#include <mutex>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace tavlo {
namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString &text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Takes the ICU getter for the wanted form, so the three forms share one path. If ICU fails at
// either step, the text comes back as it was.
std::string normalize(std::string_view text, const icu::Normalizer2 *(*instance)(UErrorCode &)) {
    UErrorCode status = U_ZERO_ERROR;
    const auto *normalizer = instance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const auto normalized = normalizer->normalize(unicode(text), status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    return utf8(normalized);
}

} // namespace

bool isValidUtf8(std::string_view text) {
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (offset < length) {
        UChar32 c = 0;
        // Moves `offset` past one sequence and sets `c` negative when it is ill-formed. Empty text
        // never gets here and counts as valid.
        U8_NEXT(reinterpret_cast<const uint8_t *>(text.data()), offset, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::u32string codePoints(std::string_view text) {
    std::u32string result;
    // A code point takes at least one byte, so the byte count is enough room.
    result.reserve(text.size());
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t *>(text.data()), offset, length, c);
        result.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return result;
}

std::string fromCodePoint(char32_t codePoint) {
    std::string result;
    // Surrogates and values beyond U+10FFFF have no UTF-8 form and become U+FFFD.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = 0xFFFD;
    }
    uint8_t buffer[4];
    int32_t offset = 0;
    UBool error = false;
    U8_APPEND(buffer, offset, 4, static_cast<UChar32>(codePoint), error);
    (void)error; // cannot fail: the code point was checked above
    result.append(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(offset));
    return result;
}

std::string fromCodePoints(std::u32string_view codePoints) {
    std::string result;
    result.reserve(codePoints.size());
    for (const auto codePoint : codePoints) {
        result += fromCodePoint(codePoint);
    }
    return result;
}

std::u16string toUtf16(std::string_view text) {
    const auto string = unicode(text);
    // Copied out because the buffer belongs to the local ICU string.
    return std::u16string(reinterpret_cast<const char16_t *>(string.getBuffer()),
                          static_cast<std::size_t>(string.length()));
}

std::string fromUtf16(std::u16string_view text) {
    // An unpaired surrogate has no UTF-8 form and comes out as U+FFFD.
    return utf8(icu::UnicodeString(reinterpret_cast<const UChar *>(text.data()),
                                   static_cast<int32_t>(text.size())));
}

// Counts code units, not characters: U+1F600 is 4 bytes in UTF-8 and 2 units here.
std::size_t utf16Length(std::string_view text) {
    return static_cast<std::size_t>(unicode(text).length());
}

namespace {

// Creating a character break iterator loads ICU's rules and costs far more than segmenting a short
// text: each thread keeps one and reuses it. Null when ICU has none.
icu::BreakIterator *characterBreakIterator() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failure is kept as null for the thread's lifetime, so creation is tried once per
        // thread.
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    return iterator.get();
}

} // namespace

std::vector<std::string> graphemeClusters(std::string_view text) {
    std::vector<std::string> clusters;
    if (text.empty()) {
        return clusters;
    }
    auto *iterator = characterBreakIterator();
    const auto string = unicode(text);
    if (iterator == nullptr) {
        // Without an iterator the whole text is one cluster.
        clusters.emplace_back(text);
        return clusters;
    }
    // The iterator is shared by all calls on this thread, so each sets its own text first. It
    // reads from `string`, which must stay alive and unchanged until the loop ends.
    iterator->setText(string);
    int32_t start = iterator->first();
    // Each boundary ends one cluster and starts the next: "e" followed by U+0301 and then "x" has
    // boundaries 0, 2 and 3, which gives two clusters.
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        clusters.push_back(utf8(string.tempSubStringBetween(start, end)));
    }
    return clusters;
}

// Joins the half-open range from `from` to `to`. An end past the list is cut to its size, and an
// empty or reversed range gives an empty string.
std::string joinedClusters(const std::vector<std::string> &clusters, std::size_t from,
                           std::size_t to) {
    std::string out;
    for (auto i = from; i < to && i < clusters.size(); ++i) {
        out += clusters[i];
    }
    return out;
}

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    auto *iterator = characterBreakIterator();
    if (iterator == nullptr) {
        // Without an iterator code points are counted instead.
        return codePoints(text).size();
    }
    const auto string = unicode(text);
    iterator->setText(string);
    std::size_t count = 0;
    iterator->first();
    // The first boundary is the start of the text, so each further one closes a cluster.
    while (iterator->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

bool isLetter(char32_t codePoint) { return u_isalpha(static_cast<UChar32>(codePoint)); }
// Takes in more than decimal digits: the Roman numeral U+2167 and the fraction U+00BD count too.
bool isNumber(char32_t codePoint) {
    const auto category = u_charType(static_cast<UChar32>(codePoint));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}
bool isLetterOrNumber(char32_t codePoint) { return isLetter(codePoint) || isNumber(codePoint); }
bool isWhitespace(char32_t codePoint) { return u_isUWhiteSpace(static_cast<UChar32>(codePoint)); }
bool isMark(char32_t codePoint) {
    const auto category = u_charType(static_cast<UChar32>(codePoint));
    return category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK ||
           category == U_ENCLOSING_MARK;
}
// The five general categories whose short names begin with C, unassigned code points included.
bool isOtherCategory(char32_t codePoint) {
    const auto category = u_charType(static_cast<UChar32>(codePoint));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR ||
           category == U_PRIVATE_USE_CHAR || category == U_SURROGATE || category == U_UNASSIGNED;
}

std::string trimmedWhitespace(std::string_view text) {
    const auto scalars = codePoints(text);
    std::size_t first = 0;
    while (first < scalars.size() && isWhitespace(scalars[first])) {
        ++first;
    }
    std::size_t last = scalars.size();
    // Stopping at `first` keeps text of nothing but whitespace from being scanned past its start;
    // it gives an empty result.
    while (last > first && isWhitespace(scalars[last - 1])) {
        --last;
    }
    return fromCodePoints(std::u32string_view(scalars).substr(first, last - first));
}

std::string toNfc(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFCInstance); }
std::string toNfd(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFDInstance); }
// The compatibility form also replaces look-alike characters: the ligature U+FB01 becomes "fi".
std::string toNfkc(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFKCInstance); }

std::string toLower(std::string_view text, std::string_view locale) {
    auto string = unicode(text);
    string.toLower(icu::Locale(std::string(locale).c_str()));
    return utf8(string);
}

std::string toUpper(std::string_view text, std::string_view locale) {
    auto string = unicode(text);
    // The result can be longer than the input: U+00DF becomes "SS".
    string.toUpper(icu::Locale(std::string(locale).c_str()));
    return utf8(string);
}

std::string transliterate(std::string_view text, std::string_view transformId) {
    // ICU transliterators are not thread-safe; one compiled instance per id, used under the lock.
    static std::mutex mutex;
    // Entries stay until the program ends. The transparent comparison lets a view be looked up
    // without building a string.
    static std::map<std::string, std::unique_ptr<icu::Transliterator>, std::less<>> cache;
    const std::lock_guard lock(mutex);
    auto found = cache.find(transformId);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> compiled(icu::Transliterator::createInstance(
            unicode(transformId), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            // The null is stored as well, so an id that ICU rejects is not compiled again at each
            // call.
            compiled.reset();
        }
        found = cache.emplace(std::string(transformId), std::move(compiled)).first;
    }
    if (!found->second) {
        return std::string(text);
    }
    auto string = unicode(text);
    found->second->transliterate(string);
    return utf8(string);
}

std::string userCollationLocale() {
    const auto &user = icu::Locale::getDefault();
    // ICU reports the plain C locale as en_US_POSIX. The empty result keeps that variant's name
    // from being passed on.
    if (std::string_view(user.getVariant()) == "POSIX") {
        return {};
    }
    return user.getName();
}

} // namespace tavlo
