/*
 * Holds the table of search languages and answers which codes are known, which stored or preferred
 * ones apply, how a language is named and whether a typed query finds it. Single codes are looked
 * up in the constant table by languageForCode, while all() builds a list sorted by English name
 * once and keeps it. Names come from ICU's locale data, and matches() compares the folded query
 * with the English and the native name.
 */
#include "catalog/search_language.h"

#include <algorithm>
#include <array>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "foundation/text.h"
#include "foundation/user_defaults.h"

namespace tavlo {

namespace {

// Upper bound for sanitizedCodes; valid codes after the second are dropped.
constexpr std::size_t kMaxSecondaryLanguages = 2;

std::string toUtf8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Reads the identifier as a language tag first and leaves it to ICU's own locale parser when that
// fails, so the caller gets a locale object either way.
icu::Locale makeLocale(std::string_view identifier) {
    UErrorCode status = U_ZERO_ERROR;
    auto locale = icu::Locale::forLanguageTag(std::string(identifier), status);
    if (U_FAILURE(status) || locale.isBogus()) {
        return icu::Locale(std::string(identifier).c_str());
    }
    return locale;
}

// ICU answers an unknown locale with its own identifier; that counts as "no name".
std::optional<std::string> displayName(std::string_view identifier, const icu::Locale &in) {
    const auto locale = makeLocale(identifier);
    icu::UnicodeString name;
    locale.getDisplayName(in, name);
    auto text = toUtf8(name);
    if (text.empty() || text == identifier || text == locale.getName()) {
        return std::nullopt;
    }
    return text;
}

// Decomposing splits "ç" into "c" and a mark, and the mark is then removed, so "Français" becomes
// "francais". Query and name must both pass through here, or accents and case would keep them
// apart.
std::string fold(std::string_view text) {
    return toLower(transliterate(text, "NFD; [:Nonspacing Mark:] Remove; NFC"));
}

// Works on code points, so whitespace of several bytes goes too. Text of nothing but whitespace
// ends with begin equal to end and gives an empty string.
std::string trimmed(std::string_view text) {
    const auto points = codePoints(text);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && isWhitespace(points[begin])) {
        ++begin;
    }
    while (end > begin && isWhitespace(points[end - 1])) {
        --end;
    }
    return fromCodePoints(std::u32string_view(points).substr(begin, end - begin));
}

// Only the first insensitive occurrence counts; it must begin the name or follow a non-letter.
bool matchesAtWordStart(std::string_view foldedQuery, std::string_view name) {
    // Folding can change the number of bytes, so the name is folded one code point at a time and
    // each start is noted. That leads a hit in the folded text back to the original character
    // before it.
    const auto points = codePoints(name);
    std::string folded;
    std::vector<std::size_t> starts; // folded offset where each code point begins
    for (const auto point : points) {
        starts.push_back(folded.size());
        folded += fold(fromCodePoint(point));
    }
    std::size_t from = 0;
    while (true) {
        const auto found = folded.find(foldedQuery, from);
        if (found == std::string::npos) {
            return false;
        }
        const auto it = std::find(starts.begin(), starts.end(), found);
        if (it == starts.end()) {
            from = found + 1; // inside a folded character: not a real occurrence
            continue;
        }
        const auto index = static_cast<std::size_t>(it - starts.begin());
        // In "Mexican Spanish" the query "span" follows a space and matches, while "pan" follows
        // the letter "S" and does not.
        return index == 0 || !isLetter(points[index - 1]);
    }
}

// Constant-initialised, so it is ready even for callers running during static initialisation.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kTable = {{
    {"bn", "bn"},           {"da", "da"}, {"de", "de"}, {"es", "es"}, {"es-mx", "es-MX"},
    {"et", "et"},           {"fi", "fi"}, {"fr", "fr"}, {"hi", "hi"}, {"hu", "hu"},
    {"it", "it"},           {"ja", "ja"}, {"ko", "ko"}, {"lt", "lt"}, {"ms", "ms"},
    {"nb", "nb"},           {"nl", "nl"}, {"pl", "pl"}, {"pt", "pt"}, {"ru", "ru"},
    {"sv", "sv"},           {"th", "th"}, {"uk", "uk"}, {"vi", "vi"}, {"zh", "zh-Hans"},
    {"zh-hant", "zh-Hant"},
}};

} // namespace

const std::vector<SearchLanguage> &SearchLanguage::all() {
    // Built on the first call, and only once even if threads arrive together; the returned
    // reference stays valid from then on. The names are worked out once as sort keys instead of in
    // each comparison.
    static const std::vector<SearchLanguage> languages = [] {
        std::vector<std::pair<std::string, SearchLanguage>> named;
        for (const auto &[code, identifier] : kTable) {
            SearchLanguage language{std::string(code), std::string(identifier)};
            // std::move is only a cast here: the name is computed as an argument before
            // emplace_back moves the language.
            named.emplace_back(language.englishName(), std::move(language));
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(
            icu::Collator::createInstance(icu::Locale::getEnglish(), status));
        std::stable_sort(named.begin(), named.end(), [&](const auto &a, const auto &b) {
            // Without a usable collator the names are sorted by bytes, so the list is complete in
            // either case.
            if (!collator || U_FAILURE(status)) {
                return a.first < b.first;
            }
            UErrorCode compareStatus = U_ZERO_ERROR;
            return collator->compareUTF8(a.first, b.first, compareStatus) == UCOL_LESS;
        });
        std::vector<SearchLanguage> sorted;
        for (auto &entry : named) {
            sorted.push_back(std::move(entry.second));
        }
        return sorted;
    }();
    return languages;
}

// From the table, not from all(): the stored languages are checked at every start, and sorting by
// name would draw the locale names and a collator into memory for that alone.
std::optional<SearchLanguage> SearchLanguage::languageForCode(std::string_view code) {
    for (const auto &[known, identifier] : kTable) {
        if (known == code) {
            return SearchLanguage{std::string(known), std::string(identifier)};
        }
    }
    return std::nullopt;
}

// Unknown codes and repeats are skipped without using up a place: "de", "xx", "de", "fr", "it"
// gives "de" and "fr". The order of the input is kept.
std::vector<std::string> SearchLanguage::sanitizedCodes(std::span<const std::string> codes) {
    std::vector<std::string> kept;
    for (const auto &code : codes) {
        if (kept.size() == kMaxSecondaryLanguages) {
            break;
        }
        if (languageForCode(code) && std::find(kept.begin(), kept.end(), code) == kept.end()) {
            kept.push_back(code);
        }
    }
    return kept;
}

// A missing list counts as an empty one, and stored codes are filtered on each read, so a code
// that has left the table does no harm.
std::vector<std::string> SearchLanguage::storedCodes(const UserDefaults &defaults) {
    const auto stored = defaults.stringList(kStoredCodesKey).value_or(std::vector<std::string>{});
    return sanitizedCodes(stored);
}

// A missing switch counts as off. The stored list is left as it is, so the choice is there again
// when the switch is turned on.
std::vector<std::string> SearchLanguage::storedActiveCodes(const UserDefaults &defaults) {
    if (!defaults.boolValue(kStoredEnabledKey).value_or(false)) {
        return {};
    }
    return storedCodes(defaults);
}

// Both Spanish codes share one lemma language. A language can be in the table and still give
// nothing here, as "nl" does.
std::optional<LemmaLanguage> SearchLanguage::lemmaLanguage(std::string_view code) {
    if (code == "de") {
        return LemmaLanguage::german;
    }
    if (code == "es" || code == "es-mx") {
        return LemmaLanguage::spanish;
    }
    if (code == "fr") {
        return LemmaLanguage::french;
    }
    if (code == "it") {
        return LemmaLanguage::italian;
    }
    if (code == "pt") {
        return LemmaLanguage::portuguese;
    }
    if (code == "ru") {
        return LemmaLanguage::russian;
    }
    return std::nullopt;
}

std::optional<SearchLanguage>
SearchLanguage::languageForPreferredLanguage(std::string_view identifier) {
    // Language tags use hyphens, so "pt_BR" is read as "pt-BR"; its language "pt" then finds the
    // table row and the region plays no part.
    std::string tag(identifier);
    std::replace(tag.begin(), tag.end(), '_', '-');
    const auto locale = makeLocale(tag);
    const std::string language = locale.getLanguage();
    const std::string script = locale.getScript();
    const std::string region = locale.getCountry();
    // English has no row in the table and gives nothing, as does an identifier in which ICU finds
    // no language.
    if (language.empty() || language == "en") {
        return std::nullopt;
    }
    if (language == "es" && region == "MX") {
        return languageForCode("es-mx");
    }
    // Chinese is told apart by script or region: "zh-Hant" and "zh-TW" give "zh-hant", "zh-CN"
    // gives "zh".
    if (language == "zh") {
        if (script == "Hant" || region == "TW" || region == "HK" || region == "MO") {
            return languageForCode("zh-hant");
        }
        return languageForCode("zh");
    }
    // The table has neither "no" nor "nn", so both are led to its one Norwegian row, "nb".
    if (language == "no" || language == "nn") {
        return languageForCode("nb");
    }
    return languageForCode(language);
}

// Keeps the order of preference and names each language once: "de-DE", "fr-FR", "de-AT" gives
// German, then French.
std::vector<SearchLanguage>
SearchLanguage::suggestions(std::span<const std::string> preferredLanguages) {
    std::vector<SearchLanguage> suggested;
    for (const auto &identifier : preferredLanguages) {
        auto language = languageForPreferredLanguage(identifier);
        if (language &&
            std::find(suggested.begin(), suggested.end(), *language) == suggested.end()) {
            suggested.push_back(std::move(*language));
        }
    }
    return suggested;
}

// Falls back to the code when ICU has no name, so that a language from the table has something to
// be sorted and shown by.
std::string SearchLanguage::englishName() const {
    return displayName(localeIdentifier, icu::Locale::getEnglish()).value_or(code);
}

std::string SearchLanguage::nativeName() const {
    const auto own = makeLocale(localeIdentifier);
    const auto name = displayName(localeIdentifier, own).value_or(englishName());
    auto text = icu::UnicodeString::fromUTF8(name);
    // ICU gives many native names in lower case, such as "français"; the language's own casing
    // rules turn it into "Français".
    text.toTitle(nullptr, own);
    return toUtf8(text);
}

bool SearchLanguage::matches(std::string_view query) const {
    const auto needle = fold(trimmed(query));
    // An empty needle would be found at the start of every name, so a blank query is turned away
    // first.
    if (needle.empty()) {
        return false;
    }
    // Either name is enough: "span" finds Spanish by its English name, "espan" by "Español".
    return matchesAtWordStart(needle, englishName()) || matchesAtWordStart(needle, nativeName());
}

} // namespace tavlo
