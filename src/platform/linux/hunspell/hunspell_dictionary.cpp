/*
 * Looks up word stems in one spelling dictionary through a Hunspell library that is bound at run
 * time. Opening checks both files first, then the library, then the handle, so an object handed
 * out has a working handle. Each lookup goes through Impl, which converts the word to the
 * dictionary's encoding, copies the stems out of the library's list and converts them back. The
 * two higher lookups add a second try with the first letter capitalised, and differ in how they
 * join or choose the stems.
 */
#include "platform/linux/hunspell/hunspell_dictionary.h"

#include <algorithm>
#include <system_error>
#include <type_traits>

#include <hunspell.h>
#include <unicode/ucnv.h>

#include "foundation/text.h"

#include "platform/linux/loaded_library.h"

namespace tavlo::detail {

namespace {

// Every language the program searches has a shipped table of word forms, so the spelling library is
// loaded only when a dictionary is really opened; a run that never opens one never maps it.
struct HunspellLibrary {
    decltype(&Hunspell_create) create = nullptr;
    decltype(&Hunspell_destroy) destroy = nullptr;
    decltype(&Hunspell_get_dic_encoding) encoding = nullptr;
    decltype(&Hunspell_stem) stem = nullptr;
    decltype(&Hunspell_free_list) freeList = nullptr;
};

// The loaded library, or none when it is missing; loaded once, never unloaded.
const HunspellLibrary *hunspellLibrary() {
    // The static is set by the first call and keeps a failure too, so a missing library is not
    // tried again.
    static const std::optional<HunspellLibrary> loaded = []() -> std::optional<HunspellLibrary> {
        // Going out of scope does not close the library, so the function pointers copied out below
        // stay valid.
        LoadedLibrary library(TAVLO_HUNSPELL_LIBRARY);
        HunspellLibrary functions;
        library.bind(functions.create, "Hunspell_create");
        library.bind(functions.destroy, "Hunspell_destroy");
        library.bind(functions.encoding, "Hunspell_get_dic_encoding");
        library.bind(functions.stem, "Hunspell_stem");
        library.bind(functions.freeList, "Hunspell_free_list");
        // One function not found makes the whole library count as missing, so users of the table
        // need not test each pointer.
        if (!library.isComplete()) {
            return std::nullopt;
        }
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

// Converts between UTF-8 and a dictionary's own encoding; most installed dictionaries are UTF-8.
std::optional<std::string> convert(std::string_view text, const char *from, const char *to) {
    UErrorCode status = U_ZERO_ERROR;
    // Room for four bytes per input byte and eight more: a word of 5 bytes gets 28. A result that
    // still does not fit is reported as a failure status and gives nothing, not a cut word.
    std::string out(text.size() * 4 + 8, '\0');
    const auto length = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()),
                                     text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

bool isUtf8(const std::string &encoding) {
    return encoding == "UTF-8" || encoding == "utf-8" || encoding == "UTF8";
}

// German nouns are capitalised in the dictionary, and queries arrive in lower case.
std::string capitalised(std::string_view word) {
    // Works on code points, not bytes, so a first letter of several bytes, as in "übung", is
    // raised whole. The rest of the word is left as it is.
    auto points = codePoints(word);
    if (points.empty()) {
        return {};
    }
    const auto first = toUpper(fromCodePoint(points.front()));
    return first + fromCodePoints(std::u32string_view(points).substr(1));
}

} // namespace

struct HunspellDictionary::Impl {
    const HunspellLibrary &library;
    // Owned: destroyed with this object. Null when the library could not create it, which open()
    // checks before handing anything out.
    Hunhandle *hunspell;
    std::string encoding;

    // Fields are set in the order they are declared, so the handle must stay above the encoding,
    // which is asked of it.
    Impl(const HunspellLibrary &library, const std::string &aff, const std::string &dic)
        : library(library), hunspell(library.create(aff.c_str(), dic.c_str())),
          encoding(hunspell != nullptr ? library.encoding(hunspell) : "") {}
    ~Impl() {
        if (hunspell != nullptr) {
            library.destroy(hunspell);
        }
    }
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    // Expects the word already in the dictionary's encoding. The list belongs to the library, so
    // its strings are copied before it is freed with the same count.
    std::vector<std::string> stemsInDictionaryEncoding(const std::string &word) {
        char **list = nullptr;
        const int count = library.stem(hunspell, &list, word.c_str());
        std::vector<std::string> found;
        // A negative count would turn into a huge size here, so it is raised to zero.
        found.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            found.emplace_back(list[i]);
        }
        library.freeList(hunspell, &list, count);
        return found;
    }

    // A word that fails to convert has no stems at all, while a stem that fails on the way back is
    // dropped alone. UTF-8 dictionaries skip both conversions.
    std::vector<std::string> stems(std::string_view utf8Word) {
        std::string word(utf8Word);
        if (!isUtf8(encoding)) {
            auto converted = convert(utf8Word, "UTF-8", encoding.c_str());
            if (!converted) {
                return {};
            }
            word = std::move(*converted);
        }
        auto found = stemsInDictionaryEncoding(word);
        if (!isUtf8(encoding)) {
            std::vector<std::string> utf8;
            for (const auto &stem : found) {
                if (auto converted = convert(stem, encoding.c_str(), "UTF-8")) {
                    utf8.push_back(std::move(*converted));
                }
            }
            return utf8;
        }
        return found;
    }
};

HunspellDictionary::HunspellDictionary(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HunspellDictionary::~HunspellDictionary() = default;

std::unique_ptr<HunspellDictionary> HunspellDictionary::open(const std::filesystem::path &directory,
                                                             std::string_view name) {
    const auto aff = directory / (std::string(name) + ".aff");
    const auto dic = directory / (std::string(name) + ".dic");
    // With an error code, a folder that cannot be read counts as a missing file instead of
    // throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(aff, error) ||
        !std::filesystem::is_regular_file(dic, error)) {
        return nullptr;
    }
    // Asked for only after both files are found, so a missing dictionary does not load the
    // library.
    const auto *library = hunspellLibrary();
    if (library == nullptr) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(*library, aff.string(), dic.string());
    if (impl->hunspell == nullptr) {
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<HunspellDictionary>(new HunspellDictionary(std::move(impl)));
}

std::vector<std::string> HunspellDictionary::stems(std::string_view word) {
    return impl_->stems(word);
}

std::vector<std::string> HunspellDictionary::stemsOfEitherCase(std::string_view word) {
    if (word.empty()) {
        return {};
    }
    // Stems of the word as written come first, then the new ones of the capitalised form. A word
    // already capitalised is looked up once.
    auto found = stems(word);
    const auto upper = capitalised(word);
    if (upper != word) {
        for (auto &stem : stems(upper)) {
            if (std::find(found.begin(), found.end(), stem) == found.end()) {
                found.push_back(std::move(stem));
            }
        }
    }
    return found;
}

std::optional<std::string> HunspellDictionary::baseForm(std::string_view word) {
    if (word.empty()) {
        return std::nullopt;
    }
    auto found = stems(word);
    // The capitalised form is only a fallback here: when the word as written has stems, it is not
    // looked up.
    if (found.empty()) {
        found = stems(capitalised(word));
    }
    if (found.empty()) {
        return std::nullopt;
    }
    // Prefer a stem that really reduces the word; callers drop one equal to it anyway.
    const auto lowered = toLower(word);
    // Compared in lower case, so for the query "haus" a stem "Haus" does not count as reducing it.
    // If that is the only stem, the loop finds nothing and "Haus" is returned below as the first.
    for (const auto &stem : found) {
        if (toLower(stem) != lowered) {
            return stem;
        }
    }
    return found.front();
}

} // namespace tavlo::detail
