#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavlo {

// The word forms a spelling dictionary (name.aff + name.dic) builds from its roots: each root with
// its prefixes and suffixes, two suffix levels deep, crossed with prefixes where the affix file
// allows it. Conditions are followed, so the forms are the dictionary's own; compounds are not
// made here. Text is UTF-8 whatever the dictionary's encoding.
class AffixForms {
public:
    [[nodiscard]] static std::optional<AffixForms> open(const std::filesystem::path &directory,
                                                        std::string_view name);
    // From the files' text (tests).
    [[nodiscard]] static AffixForms parse(std::string_view aff, std::string_view dic);

    // The roots whose lower-case text, or stem field ("st:"), is `lowered`.
    [[nodiscard]] std::vector<std::size_t> rootsOf(const std::string &lowered) const;
    [[nodiscard]] std::size_t rootCount() const { return roots_.size(); }
    // Every form of one root, the root itself first, in the dictionary's case.
    [[nodiscard]] std::vector<std::string> forms(std::size_t root) const;

private:
    struct Affix {
        std::u32string strip;
        std::u32string add;
        std::vector<std::u32string> continuation;
        // One set of characters per position; `negated` sets match any other character.
        std::vector<std::pair<bool, std::u32string>> condition;
        bool cross = false;
    };
    struct Root {
        std::u32string text;
        std::vector<std::u32string> flags;
    };

    [[nodiscard]] std::vector<std::u32string> splitFlags(std::u32string_view flags) const;
    [[nodiscard]] static bool matchesEnd(const Affix &affix, std::u32string_view word);
    [[nodiscard]] static bool matchesStart(const Affix &affix, std::u32string_view word);
    void addSuffixed(std::u32string_view word, const std::vector<std::u32string> &flags, int depth,
                     std::vector<std::pair<std::u32string, bool>> &out) const;

    enum class FlagKind { single, twoCharacters, numbers };
    FlagKind flagKind_ = FlagKind::single;
    std::map<std::u32string, std::vector<Affix>> prefixes_;
    std::map<std::u32string, std::vector<Affix>> suffixes_;
    std::vector<Root> roots_;
    std::unordered_map<std::string, std::vector<std::size_t>> rootsByLowered_;
};

} // namespace tavlo
