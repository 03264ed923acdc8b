#include "affix_forms.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// Two-character flags, conditions with sets and negated sets, a prefix that crosses with the
// suffixes, a second suffix level and a stem field.
constexpr const char *kAffixes = R"(SET UTF-8
FLAG long

PFX Un Y 1
PFX Un 0 un .

SFX Pl Y 2
SFX Pl y ies [^aeiou]y
SFX Pl 0 s [aeiou]y

SFX Ed N 1
SFX Ed 0 ed/Ly [^y]

SFX Ly N 1
SFX Ly 0 ly .

SFX Üb Y 1
SFX Üb 0 n e
)";

constexpr const char *kWords = R"(5
happy/PlUn
play/Pl
jump/Ed
kind/Un st:kindness
Katze/Üb
)";

std::set<std::string> formsOf(const AffixForms &forms, const std::string &root) {
    const auto roots = forms.rootsOf(root);
    EXPECT_EQ(roots.size(), 1u) << root;
    std::set<std::string> all;
    for (const auto index : roots) {
        const auto found = forms.forms(index);
        EXPECT_FALSE(found.empty());
        all.insert(found.begin(), found.end());
    }
    return all;
}

TEST(AffixForms, BuildsTheFormsTheRulesAllow) {
    const auto forms = AffixForms::parse(kAffixes, kWords);
    EXPECT_EQ(forms.rootCount(), 5u);
    // The suffix's condition picks its entry; the prefix crosses with it.
    EXPECT_EQ(formsOf(forms, "happy"),
              (std::set<std::string>{"happy", "happies", "unhappy", "unhappies"}));
    EXPECT_EQ(formsOf(forms, "play"), (std::set<std::string>{"play", "plays"}));
    // A suffix carries the next level on to its form.
    EXPECT_EQ(formsOf(forms, "jump"), (std::set<std::string>{"jump", "jumped", "jumpedly"}));
    EXPECT_EQ(formsOf(forms, "kind"), (std::set<std::string>{"kind", "unkind"}));
    // Roots are found by their lower-case text, in the dictionary's case, and by their stem field.
    EXPECT_EQ(formsOf(forms, "katze"), (std::set<std::string>{"Katze", "Katzen"}));
    EXPECT_EQ(forms.rootsOf("kindness"), forms.rootsOf("kind"));
    EXPECT_TRUE(forms.rootsOf("dog").empty());
}

TEST(AffixForms, SingleCharacterAndNumberFlags) {
    const auto single = AffixForms::parse("SFX S Y 1\nSFX S 0 s .\n", "2\ncat/S\ndog\n");
    EXPECT_EQ(formsOf(single, "cat"), (std::set<std::string>{"cat", "cats"}));
    EXPECT_EQ(formsOf(single, "dog"), (std::set<std::string>{"dog"}));
    const auto numbers = AffixForms::parse(
        "FLAG num\nSFX 12 Y 1\nSFX 12 0 s .\nSFX 3 Y 1\nSFX 3 0 ed .\n", "1\nwalk/12,3\n");
    EXPECT_EQ(formsOf(numbers, "walk"), (std::set<std::string>{"walk", "walks", "walked"}));
}

} // namespace
} // namespace tavlo
