#include "search_text/search_text_folding.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "foundation/text.h"

namespace tavlo {

namespace {

constexpr std::string_view kFoldingTransform = "NFKC; Latin-ASCII; Lower";
constexpr char32_t kCyrillicSmallIo = 0x0451;
constexpr char32_t kCyrillicSmallIe = 0x0435;

bool isGreek(char32_t scalar) {
    return (scalar >= 0x0370 && scalar <= 0x03FF) || (scalar >= 0x1F00 && scalar <= 0x1FFF);
}

// Decodes the scalar at `offset`, moving `offset` past it; invalid bytes read as U+FFFD.
char32_t nextScalar(std::string_view text, std::size_t &offset) {
    UChar32 scalar = 0;
    auto index = static_cast<int32_t>(offset);
    U8_NEXT(reinterpret_cast<const uint8_t *>(text.data()), index,
            static_cast<int32_t>(text.size()), scalar);
    offset = static_cast<std::size_t>(index);
    return scalar < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(scalar);
}

char32_t scalarAt(std::string_view text, std::size_t offset) { return nextScalar(text, offset); }

// Byte offsets where each user-perceived character starts, plus text.size() at the end. ICU break
// iterators are costly to create and not shareable between threads, so each thread keeps one.
std::vector<std::size_t> characterBoundaries(std::string_view text) {
    std::vector<std::size_t> bounds;
    if (text.empty()) {
        bounds.push_back(0);
        return bounds;
    }
    bool ascii = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        bounds.resize(text.size() + 1);
        for (std::size_t i = 0; i <= text.size(); ++i) {
            bounds[i] = i;
        }
        return bounds;
    }
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_FAILURE(status) ? nullptr : std::move(created);
    }();
    if (!iterator) {
        for (std::size_t offset = 0; offset < text.size();) {
            bounds.push_back(offset);
            nextScalar(text, offset);
        }
        bounds.push_back(text.size());
        return bounds;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        bounds.push_back(0);
        bounds.push_back(text.size());
        return bounds;
    }
    iterator->setText(utext, status);
    for (auto position = iterator->first(); position != icu::BreakIterator::DONE;
         position = iterator->next()) {
        bounds.push_back(static_cast<std::size_t>(position));
    }
    // Detach before closing so the cached iterator never points at freed text.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    if (bounds.empty() || bounds.back() != text.size()) {
        bounds.push_back(text.size());
    }
    return bounds;
}

bool characterIsLetterOrNumber(std::string_view text, std::size_t start) {
    return SearchTextFolding::isLetterOrNumberScalar(scalarAt(text, start));
}

// Start of the character that ends at `offset`: step back over scalars that extend a character
// (marks, joiners, variation selectors, skin-tone modifiers).
std::size_t previousCharacterStart(std::string_view text, std::size_t offset) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    auto index = static_cast<int32_t>(offset);
    while (index > 0) {
        UChar32 scalar = 0;
        U8_PREV(bytes, 0, index, scalar);
        const auto breakClass = u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK);
        const bool extends = breakClass == U_GCB_EXTEND || breakClass == U_GCB_ZWJ ||
                             breakClass == U_GCB_SPACING_MARK;
        if (!extends) {
            break;
        }
    }
    return static_cast<std::size_t>(index);
}

std::string foldingTransliterate(std::string_view text) {
    thread_local std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8(kFoldingTransform), UTRANS_FORWARD, status));
        return U_FAILURE(status) ? nullptr : std::move(created);
    }();
    if (!transform) {
        return {};
    }
    auto string = icu::UnicodeString::fromUTF8(text);
    transform->transliterate(string);
    std::string out;
    string.toUTF8String(out);
    return out;
}

} // namespace

bool SearchTextFolding::isLetterScalar(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC) != 0;
}

bool SearchTextFolding::isLetterOrNumberScalar(char32_t scalar) {
    return isLetterScalar(scalar) ||
           u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool SearchTextFolding::containsNonASCII(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool SearchTextFolding::hasMultiByteCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\r'; });
}

std::string SearchTextFolding::underscoringHyphens(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

std::string SearchTextFolding::fold(std::string_view text) {
    auto transformed = foldingTransliterate(text);
    if (transformed.empty() && !text.empty()) {
        transformed = toLower(text);
    }
    const auto decomposed = toNfd(transformed);
    std::string kept;
    kept.reserve(decomposed.size());
    bool afterGreek = false;
    for (std::size_t offset = 0; offset < decomposed.size();) {
        const auto start = offset;
        const auto scalar = nextScalar(decomposed, offset);
        if (u_charType(static_cast<UChar32>(scalar)) == U_NON_SPACING_MARK) {
            if (!afterGreek) {
                kept.append(decomposed, start, offset - start);
            }
            continue;
        }
        afterGreek = isGreek(scalar);
        kept.append(decomposed, start, offset - start);
    }
    const auto composed = toNfc(kept);
    std::u32string points = codePoints(composed);
    std::replace(points.begin(), points.end(), kCyrillicSmallIo, kCyrillicSmallIe);
    return fromCodePoints(points);
}

std::string SearchTextFolding::searchKey(std::string_view text) {
    if (containsNonASCII(text)) {
        return underscoringHyphens(fold(text));
    }
    std::string lowered(text);
    for (auto &c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return underscoringHyphens(lowered);
}

std::string SearchTextFolding::literalForm(std::string_view text) {
    return underscoringHyphens(toLower(toNfc(text)));
}

bool SearchTextFolding::containsAtWordStart(std::string_view needle, std::string_view text,
                                            bool wholeWord) {
    if (needle.empty() || text.empty()) {
        return false;
    }
    std::size_t from = 0;
    while (from <= text.size()) {
        const auto found = text.find(needle, from);
        if (found == std::string_view::npos) {
            return false;
        }
        // One character on from the occurrence's start.
        auto next = found;
        nextScalar(text, next);
        from = next;
        if (found > 0 && characterIsLetterOrNumber(text, previousCharacterStart(text, found))) {
            continue;
        }
        const auto end = found + needle.size();
        if (wholeWord && end < text.size() && characterIsLetterOrNumber(text, end)) {
            continue;
        }
        return true;
    }
    return false;
}

std::set<char32_t> SearchTextFolding::wordStartScalars(std::string_view text) {
    std::set<char32_t> scalars;
    const auto bounds = characterBoundaries(text);
    bool atWordStart = true;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const auto scalar = scalarAt(text, bounds[i]);
        if (atWordStart) {
            scalars.insert(scalar);
        }
        atWordStart = !isLetterOrNumberScalar(scalar);
    }
    return scalars;
}

std::optional<std::string> SearchTextFolding::repetitionPattern(std::string_view text) {
    const auto chars = characters(text);
    if (chars.empty()) {
        return std::nullopt;
    }
    for (const auto &c : chars) {
        if (!isLetterOrNumberScalar(scalarAt(c, 0))) {
            return std::nullopt;
        }
    }
    constexpr std::size_t kMinimumLength[] = {0, 3, 4, 6};
    for (std::size_t unit = 1; unit <= 3; ++unit) {
        if (chars.size() < kMinimumLength[unit]) {
            continue;
        }
        bool fits = true;
        for (std::size_t i = unit; i < chars.size() && fits; ++i) {
            fits = chars[i] == chars[i % unit];
        }
        if (fits) {
            std::string pattern;
            for (std::size_t i = 0; i < unit; ++i) {
                pattern += chars[i];
            }
            return pattern;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SearchTextFolding::patternRotations(std::string_view text) {
    const auto unit = repetitionPattern(text);
    if (!unit) {
        return std::nullopt;
    }
    const auto chars = characters(*unit);
    std::optional<std::string> least;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::string rotation;
        for (std::size_t j = 0; j < chars.size(); ++j) {
            rotation += chars[(i + j) % chars.size()];
        }
        if (!least || rotation < *least) {
            least = std::move(rotation);
        }
    }
    return least;
}

std::vector<std::string> SearchTextFolding::characters(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) {
        return out;
    }
    const auto bounds = characterBoundaries(text);
    out.reserve(bounds.size() - 1);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        out.emplace_back(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
    }
    return out;
}

std::size_t SearchTextFolding::characterCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    if (!hasMultiByteCharacter(text)) {
        return text.size();
    }
    return characterBoundaries(text).size() - 1;
}

char32_t SearchTextFolding::firstScalar(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    return scalarAt(text, 0);
}

} // namespace tavlo
