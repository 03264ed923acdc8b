#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

class UserDefaults;

// The languages whose base forms the word-form lookup can give.
enum class LemmaLanguage { german, spanish, french, italian, portuguese, russian };

// One of the 26 secondary search languages. `code` is ours (lower case; also the suffix of the
// language's resource file); `localeIdentifier` names it for locale data. Plain value; any thread.
struct SearchLanguage {
    std::string code;
    std::string localeIdentifier;

    // The 26 languages sorted by English name; built once, safe from any thread.
    [[nodiscard]] static const std::vector<SearchLanguage> &all();
    // Exact, case-sensitive match on `code`.
    [[nodiscard]] static std::optional<SearchLanguage> languageForCode(std::string_view code);
    // Known codes only, each once, at most the first two.
    [[nodiscard]] static std::vector<std::string>
    sanitizedCodes(std::span<const std::string> codes);
    // Where the user's choice is kept: the list, and whether it takes part in search.
    static constexpr std::string_view kStoredCodesKey = "searchLanguages";
    static constexpr std::string_view kStoredEnabledKey = "searchLanguagesEnabled";
    // The sanitised stored list; empty when absent or not a list of texts.
    [[nodiscard]] static std::vector<std::string> storedCodes(const UserDefaults &defaults);
    // What search uses: the stored list while switched on, else nothing.
    [[nodiscard]] static std::vector<std::string> storedActiveCodes(const UserDefaults &defaults);
    [[nodiscard]] static std::optional<LemmaLanguage> lemmaLanguage(std::string_view code);
    // A system language identifier such as "es-MX" or "zh-Hant-TW"; English and unknown give
    // nothing.
    [[nodiscard]] static std::optional<SearchLanguage>
    languageForPreferredLanguage(std::string_view identifier);
    // The mapped preferred languages in order, each language once.
    [[nodiscard]] static std::vector<SearchLanguage>
    suggestions(std::span<const std::string> preferredLanguages);

    // Locale display names; the code when the locale data has none.
    [[nodiscard]] std::string englishName() const;
    [[nodiscard]] std::string nativeName() const;
    // Whether the chooser's typed query finds this language: a case- and accent-insensitive
    // occurrence at a word start of the English or native name. Empty queries never match.
    [[nodiscard]] bool matches(std::string_view query) const;

    friend bool operator==(const SearchLanguage &, const SearchLanguage &) = default;
};

} // namespace tavlo

template <> struct std::hash<tavlo::SearchLanguage> {
    std::size_t operator()(const tavlo::SearchLanguage &language) const noexcept {
        return std::hash<std::string>{}(language.code) * 31u ^
               std::hash<std::string>{}(language.localeIdentifier);
    }
};
