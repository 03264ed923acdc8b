/*
 * Builds the inflected forms of dictionary roots from an affix file and a word list. Opening reads
 * both files, converts them to UTF-8 with the encoding the affix file declares, and passes them to
 * the parser, which reads the affix rules before the words because the flag notation set there
 * decides how a word's flags are split. A caller then looks up root indexes by lower-case text and
 * asks for the forms of one index. Forms grow in a single list: suffixes first, then prefixes over
 * what the suffixes gave, with duplicates dropped at the end. Matching works on code points, so a
 * rule's position is one character and not one byte.
 */
#include "affix_forms.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <unicode/ucnv.h>

#include "foundation/text.h"

namespace tavlo {

namespace {

// Gives nullopt only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto read = text.str();
    // Left in place, the mark would stick to the first word of the file, and a SET keyword there
    // would not be recognized.
    if (read.starts_with("\xEF\xBB\xBF")) {
        read.erase(0, 3); // a byte-order mark
    }
    return read;
}

std::optional<std::string> toUtf8(const std::string &text, const std::string &encoding) {
    if (encoding == "UTF-8" || encoding == "utf-8" || encoding == "UTF8") {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Room for the longest UTF-8 sequence, four bytes, for each input byte, plus a little slack.
    // ICU reports a buffer that is too small as a failure, which ends as nullopt below.
    std::string out(text.size() * 4 + 8, '\0');
    const auto length =
        ucnv_convert("UTF-8", encoding.c_str(), out.data(), static_cast<int32_t>(out.size()),
                     text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The encoding named by the affix file's SET line; dictionaries without one are ISO 8859-1.
std::string encodingOf(const std::string &aff) {
    // This runs on the raw bytes, before any conversion, since the conversion needs its answer.
    // The first SET line with a value wins.
    std::istringstream lines(aff);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string keyword;
        std::string value;
        if (fields >> keyword >> value && keyword == "SET") {
            return value;
        }
    }
    return "ISO8859-1";
}

// Splits on runs of white space, so a carriage return at the end of a line is dropped too. A blank
// line gives no fields.
std::vector<std::string> fieldsOf(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string field;
    while (in >> field) {
        fields.push_back(field);
    }
    return fields;
}

// Affix files write "0" where nothing is stripped or added, so that the column is not blank.
std::u32string orEmpty(const std::string &text) {
    return text == "0" ? std::u32string{} : codePoints(text);
}

} // namespace

std::optional<AffixForms> AffixForms::open(const std::filesystem::path &directory,
                                           std::string_view name) {
    auto aff = readFile(directory / (std::string(name) + ".aff"));
    auto dic = readFile(directory / (std::string(name) + ".dic"));
    if (!aff || !dic) {
        return std::nullopt;
    }
    const auto encoding = encodingOf(*aff);
    auto affText = toUtf8(*aff, encoding);
    // The word list names no encoding of its own; the one from the affix file holds for both.
    auto dicText = toUtf8(*dic, encoding);
    if (!affText || !dicText) {
        return std::nullopt;
    }
    return parse(*affText, *dicText);
}

// The result depends on flagKind_, so the FLAG line must have been read first. By kind, "AB" gives
// "A" and "B", "AaBb" gives "Aa" and "Bb", and "12,305" gives "12" and "305". Numbers stay text
// and are compared as text.
std::vector<std::u32string> AffixForms::splitFlags(std::u32string_view flags) const {
    std::vector<std::u32string> split;
    switch (flagKind_) {
    case FlagKind::single:
        for (const auto flag : flags) {
            split.emplace_back(1, flag);
        }
        break;
    case FlagKind::twoCharacters:
        // Steps by whole pairs; a single character left over at the end is ignored.
        for (std::size_t at = 0; at + 1 < flags.size(); at += 2) {
            split.emplace_back(flags.substr(at, 2));
        }
        break;
    case FlagKind::numbers: {
        std::u32string number;
        for (const auto c : flags) {
            if (c == U',') {
                split.push_back(number);
                number.clear();
            } else {
                number.push_back(c);
            }
        }
        if (!number.empty()) {
            split.push_back(number);
        }
        break;
    }
    }
    return split;
}

AffixForms AffixForms::parse(std::string_view aff, std::string_view dic) {
    AffixForms forms;
    std::istringstream affLines{std::string(aff)};
    std::string line;
    std::map<std::pair<bool, std::u32string>, bool> crossByFlag;
    while (std::getline(affLines, line)) {
        const auto fields = fieldsOf(line);
        // Other values of FLAG leave one code point per flag, which also covers flags outside
        // ASCII because the text is split after decoding.
        if (fields.size() >= 2 && fields[0] == "FLAG") {
            if (fields[1] == "long") {
                forms.flagKind_ = FlagKind::twoCharacters;
            } else if (fields[1] == "num") {
                forms.flagKind_ = FlagKind::numbers;
            }
            continue;
        }
        if (fields.size() < 4 || (fields[0] != "PFX" && fields[0] != "SFX")) {
            continue;
        }
        const bool isPrefix = fields[0] == "PFX";
        const auto flag = codePoints(fields[1]);
        // The header "SFX flag Y count" says whether the class combines with the other side.
        if ((fields[2] == "Y" || fields[2] == "N") && fields.size() == 4 &&
            std::all_of(fields[3].begin(), fields[3].end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            crossByFlag[{isPrefix, flag}] = fields[2] == "Y";
            continue;
        }
        Affix affix;
        affix.cross = crossByFlag[{isPrefix, flag}];
        affix.strip = orEmpty(fields[2]);
        // What follows the slash are flags of further affixes that the resulting form may take:
        // "ful/L" adds "ful" and carries L on. Without a slash, substr takes the whole field.
        const auto slash = fields[3].find('/');
        affix.add = orEmpty(fields[3].substr(0, slash));
        if (slash != std::string::npos) {
            affix.continuation = forms.splitFlags(codePoints(fields[3].substr(slash + 1)));
        }
        // A rule without a condition column is read as ".", which asks for one character of any
        // kind.
        const auto condition = fields.size() > 4 ? codePoints(fields[4]) : std::u32string(U".");
        // Turns the condition into one set per character position. "[^aeiou]y" becomes two
        // entries, a negated "aeiou" and a plain "y", so its length in positions is 2 although it
        // is written with 9 characters.
        for (std::size_t at = 0; at < condition.size(); ++at) {
            if (condition[at] == U'.') {
                // A negated empty set excludes nothing, so it matches any character.
                affix.condition.emplace_back(true, U"");
            } else if (condition[at] == U'[') {
                const auto end = condition.find(U']', at);
                if (end == std::u32string::npos) {
                    break;
                }
                const bool negated = at + 1 < end && condition[at + 1] == U'^';
                affix.condition.emplace_back(
                    negated,
                    condition.substr(at + (negated ? 2 : 1), end - at - (negated ? 2 : 1)));
                // Moves to the closing bracket; the loop's own step then goes past it.
                at = end;
            } else {
                affix.condition.emplace_back(false, std::u32string(1, condition[at]));
            }
        }
        (isPrefix ? forms.prefixes_ : forms.suffixes_)[flag].push_back(std::move(affix));
    }

    std::istringstream dicLines{std::string(dic)};
    bool first = true;
    while (std::getline(dicLines, line)) {
        if (first) {
            first = false; // the word count
            continue;
        }
        if (line.empty() || line.front() == '\t' || line.front() == '#') {
            continue;
        }
        std::string word;
        std::string flags;
        std::size_t at = 0;
        for (; at < line.size() && line[at] != '/' && line[at] != '\t' && line[at] != ' '; ++at) {
            // A backslash makes the next character part of the word, so "\/" gives a slash and
            // does not start the flags.
            if (line[at] == '\\' && at + 1 < line.size()) {
                ++at;
            }
            word.push_back(line[at]);
        }
        if (at < line.size() && line[at] == '/') {
            const auto end = line.find_first_of(" \t", at);
            flags =
                line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            // From here on, the rest of the line holds only the extra fields after the flags.
            at = end == std::string::npos ? line.size() : end;
        }
        if (word.empty()) {
            continue;
        }
        // Roots are only appended, so this index stays valid as the handle that rootsOf returns
        // and forms takes.
        const auto index = forms.roots_.size();
        forms.roots_.push_back(Root{codePoints(word), forms.splitFlags(codePoints(flags))});
        // Roots that differ only in case share a key: "Polish" and "polish" are both found under
        // "polish".
        forms.rootsByLowered_[toLower(word)].push_back(index);
        for (const auto &field : fieldsOf(line.substr(at))) {
            if (field.starts_with("st:")) {
                const auto stem = toLower(field.substr(3));
                // A stem equal to the word itself would list the same root twice under one key.
                if (stem != toLower(word)) {
                    forms.rootsByLowered_[stem].push_back(index);
                }
            }
        }
    }
    return forms;
}

// The lookup is exact, so the caller must lower the text first. An unknown word gives an empty
// list.
std::vector<std::size_t> AffixForms::rootsOf(const std::string &lowered) const {
    const auto found = rootsByLowered_.find(lowered);
    return found == rootsByLowered_.end() ? std::vector<std::size_t>{} : found->second;
}

namespace {

bool inSet(const std::pair<bool, std::u32string> &set, char32_t c) {
    const bool listed = set.second.find(c) != std::u32string::npos;
    return set.first ? !listed : listed;
}

} // namespace

// Strip and condition are both anchored at the end of the unchanged word. With strip "y" and
// condition "[^aeiou]y", "happy" matches because "p" is outside the set and "y" fits, while "play"
// fails on "a".
bool AffixForms::matchesEnd(const Affix &affix, std::u32string_view word) {
    // The lengths are tested before they are subtracted, since the sizes are unsigned and would
    // wrap around for a short word.
    if (word.size() < affix.strip.size() ||
        word.substr(word.size() - affix.strip.size()) != affix.strip ||
        word.size() < affix.condition.size()) {
        return false;
    }
    const auto start = word.size() - affix.condition.size();
    for (std::size_t at = 0; at < affix.condition.size(); ++at) {
        if (!inSet(affix.condition[at], word[start + at])) {
            return false;
        }
    }
    return true;
}

// The counterpart for prefixes, anchored at the first character: with condition "p" and nothing
// stripped, "possible" matches and can take "im".
bool AffixForms::matchesStart(const Affix &affix, std::u32string_view word) {
    if (word.size() < affix.strip.size() || word.substr(0, affix.strip.size()) != affix.strip ||
        word.size() < affix.condition.size()) {
        return false;
    }
    for (std::size_t at = 0; at < affix.condition.size(); ++at) {
        if (!inSet(affix.condition[at], word[at])) {
            return false;
        }
    }
    return true;
}

// Appends to out each suffixed form of word, and depth is the number of suffix levels still
// allowed. With depth 2, "hope" gives "hopeful", and the flag carried by "ful" gives "hopefully",
// where it stops. word must not view a string inside out, because appending can move the strings
// held there.
void AffixForms::addSuffixed(std::u32string_view word, const std::vector<std::u32string> &flags,
                             int depth, std::vector<std::pair<std::u32string, bool>> &out) const {
    for (const auto &flag : flags) {
        const auto rules = suffixes_.find(flag);
        if (rules == suffixes_.end()) {
            continue;
        }
        for (const auto &affix : rules->second) {
            if (!matchesEnd(affix, word)) {
                continue;
            }
            auto form =
                std::u32string(word.substr(0, word.size() - affix.strip.size())) + affix.add;
            // The second value tells forms whether a prefix of the root may still be put before
            // this entry; the forms below that already have a prefix get false.
            out.emplace_back(form, true);
            if (depth > 1 && !affix.continuation.empty()) {
                addSuffixed(form, affix.continuation, depth - 1, out);
            }
            // Prefixes the suffix carries on to its form.
            for (const auto &next : affix.continuation) {
                if (const auto prefixRules = prefixes_.find(next); prefixRules != prefixes_.end()) {
                    for (const auto &prefix : prefixRules->second) {
                        if (matchesStart(prefix, form)) {
                            out.emplace_back(prefix.add + form.substr(prefix.strip.size()), false);
                        }
                    }
                }
            }
        }
    }
}

// Throws std::out_of_range for an index that rootsOf could not have returned.
std::vector<std::string> AffixForms::forms(std::size_t rootIndex) const {
    const auto &root = roots_.at(rootIndex);
    std::vector<std::pair<std::u32string, bool>> found{{root.text, true}};
    addSuffixed(root.text, root.flags, 2, found);
    // Fixes the range to be prefixed before the list grows. With "lock" and "locks" found, the
    // count is 2 and the prefix "un" adds "unlock" and "unlocks", which are not visited again.
    const auto suffixedCount = found.size();
    for (const auto &flag : root.flags) {
        const auto rules = prefixes_.find(flag);
        if (rules == prefixes_.end()) {
            continue;
        }
        for (const auto &prefix : rules->second) {
            for (std::size_t at = 0; at < suffixedCount; ++at) {
                if (!found[at].second || !matchesStart(prefix, found[at].first)) {
                    continue;
                }
                // Built as a separate string, since the calls below append to found and may move
                // its entries.
                auto form = prefix.add + found[at].first.substr(prefix.strip.size());
                // Suffixes that the prefix carries on are applied once, to the prefixed root
                // alone, and for one level.
                if (at == 0 && !prefix.continuation.empty()) {
                    addSuffixed(form, prefix.continuation, 1, found);
                }
                found.emplace_back(std::move(form), false);
            }
        }
    }
    std::set<std::u32string> seen;
    std::vector<std::string> forms;
    for (const auto &[form, crossable] : found) {
        // The first occurrence is kept, so the root stays at the front and the order of discovery
        // is preserved.
        if (seen.insert(form).second) {
            forms.push_back(fromCodePoints(form));
        }
    }
    return forms;
}

} // namespace tavlo
