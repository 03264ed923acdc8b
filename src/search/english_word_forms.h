#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "search_text/prepared_query.h"

namespace tavlo {

// The platform's English base-form lookup for one whole word (the system one reads a spelling
// dictionary). Answers nothing when the word has no base form it knows. Main thread.
class EnglishLemmatizing {
public:
    virtual ~EnglishLemmatizing() = default;
    [[nodiscard]] virtual std::optional<std::string> lemma(std::string_view word) = 0;
};

// The cached English base form of a query word (dogs -> dog), searched when the query as typed
// finds nothing. Only words of the letters a to z (any case) qualify; a word whose base form is
// itself, differs only in case, or holds anything but a to z has none. The cache holds the search key
// of each qualifying word asked, mapped to its base form or to itself, and is emptied whole when it
// would pass 256 entries. Main thread.
class EnglishWordForms {
public:
    using Lookup = std::function<std::optional<std::string>(std::string_view key)>;
    // Makes the platform lemmatizer, or nothing when the platform has no English base forms.
    using LemmatizerFactory = std::function<std::unique_ptr<EnglishLemmatizing>()>;

    static constexpr std::size_t kCacheLimit = 256;

    // `lookup`, when given, answers in place of the lemmatizer (tests). The lemmatizer is made once,
    // on the first word that needs it; without a factory no word has a base form.
    explicit EnglishWordForms(LemmatizerFactory lemmatizerFactory = {}, Lookup lookup = {});
    EnglishWordForms(const EnglishWordForms &) = delete;
    EnglishWordForms &operator=(const EnglishWordForms &) = delete;
    ~EnglishWordForms();

    // The search key of the word's base form, or none.
    [[nodiscard]] std::optional<std::string> baseForm(std::string_view word);
    [[nodiscard]] std::optional<std::string> baseForm(const PreparedQuery &word);

    [[nodiscard]] std::size_t cacheSize() const { return cache_.size(); }

    // True when any byte lies outside a to z.
    [[nodiscard]] static bool containsNonLowercaseASCIILetter(std::string_view text);

private:
    [[nodiscard]] std::optional<std::string> lemma(const std::string &key);

    LemmatizerFactory lemmatizerFactory_;
    Lookup lookup_;
    std::unordered_map<std::string, std::string> cache_;
    bool lemmatizerMade_ = false;
    std::unique_ptr<EnglishLemmatizing> lemmatizer_; // absent for good once made without one
};

} // namespace tavlo
