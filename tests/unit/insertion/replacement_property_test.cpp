// Random fields, carets, toolkit behaviours and failures: whatever the replacer does, the user's text
// around the trigger survives. The middle may only be what is left of the trigger, optionally followed
// by the replacement.
#include "unit/insertion/replacer_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace tavlo {
namespace {

// No trigger character: a caret placed elsewhere must never find a trigger by chance.
const std::vector<std::string> kFragments{"a", "b", " ", "é", "😄", "\u212B", "x"};
// Without a trigger character, so that the text after the trigger never reads as another trigger.
const std::vector<std::string> kSuffixFragments{"a", " ", "é", "😄", "x"};
// Makes up the part after ":". The emoji and the accented "e" span several units, so some triggers
// cannot be deleted by counting presses.
const std::vector<std::string> kQueryFragments{"s", "m", "i", "😄", "e\u0301"};

// Joins 0 to maximum fragments, both ends included, so the result may be empty. A trigger can thus
// be a bare ":".
std::string randomText(std::mt19937 &random, const std::vector<std::string> &fragments, int maximum) {
    std::string text;
    const auto count = std::uniform_int_distribution<int>(0, maximum)(random);
    for (int i = 0; i < count; ++i) {
        text += fragments[std::uniform_int_distribution<std::size_t>(0, fragments.size() - 1)(random)];
    }
    return text;
}

// Each draw advances the shared generator, so adding, removing or moving one changes the cases of
// all later rounds.
bool chance(std::mt19937 &random, double p) { return std::bernoulli_distribution(p)(random); }

// Whether `middle` is a start of `trigger` (whole characters) optionally followed by `replacement`.
bool isAcceptableMiddle(const std::string &middle, const std::string &trigger, const std::string &replacement) {
    const auto characters = graphemeClusters(trigger);
    std::string kept;
    // Runs once more than there are characters, to try each start from the empty one to the full
    // trigger. For ":sm" these are "", ":", ":s" and ":sm".
    for (std::size_t k = 0; k <= characters.size(); ++k) {
        if (middle == kept || (!replacement.empty() && middle == kept + replacement)) {
            return true;
        }
        if (k < characters.size()) {
            kept += characters[k];
        }
    }
    return false;
}

TEST(ReplacementProperty, NeverLosesTextThatWasNotTheTrigger) {
    // The fixed seed repeats the same rounds on each run with the same standard library, so the
    // round number in a failure message is enough to find the case again.
    std::mt19937 random(20261216);
    for (int round = 0; round < 2000; ++round) {
        const auto prefix = randomText(random, kFragments, 5);
        const auto suffix = chance(random, 0.3) ? randomText(random, kSuffixFragments, 3) : std::string();
        const auto trigger = ":" + randomText(random, kQueryFragments, 3);
        const std::string replacement = chance(random, 0.2) ? "" : (chance(random, 0.5) ? "😄" : "👍🏽");
        const auto evidence =
            chance(random, 0.2) ? TriggerTextEvidence::capturedKeystrokes : TriggerTextEvidence::accessibility;

        ReplacerFixture f;
        // Field positions count UTF-16 units, not bytes: "😄" is four bytes in the string but moves
        // the caret by two.
        const auto caret = static_cast<std::int64_t>(utf16Length(prefix + trigger));
        const auto elsewhere = chance(random, 0.5) ? static_cast<std::int64_t>(utf16Length(prefix)) : -1;
        f.focusField(prefix + trigger + suffix, chance(random, 0.85) ? caret : elsewhere);
        auto &field = *f.field;
        field.settable["AXSelectedTextRange"] = chance(random, 0.8);
        field.settable["AXSelectedText"] = chance(random, 0.6);
        if (chance(random, 0.2)) {
            auto web = FakeAccessibilityElement::make(99, "AXWebArea");
            web->addChild(f.field);
            f.keepAlive.push_back(web);
        }
        // Each operation fails independently, so a route may manage its selection and then be
        // refused the write.
        for (const char *operation : {"setSelectedTextRange", "insertText", "deleteText"}) {
            if (chance(random, 0.1)) {
                field.editAnswers[operation] = kAXErrorFailure;
            }
        }
        if (chance(random, 0.1)) {
            field.editDelay = std::chrono::milliseconds{std::uniform_int_distribution<int>(1, 40)(random)};
        }
        // Imitates a toolkit that throws the caret to the end of the text after every write, away
        // from the place of the insertion.
        if (chance(random, 0.2)) {
            field.afterEdit = [](FakeAccessibilityElement &element, std::string_view operation) {
                if (operation != "setSelectedTextRange") {
                    element.selection = TextRange{static_cast<std::int64_t>(utf16Length(*element.text)), 0};
                }
            };
        }
        f.keys.hidesSelection = chance(random, 0.15);
        if (chance(random, 0.15)) {
            f.keys.swallowedPresses.insert(std::uniform_int_distribution<int>(1, 6)(random));
        }
        if (chance(random, 0.2)) {
            // Stops the run at one of its first twelve waits; a run with fewer waits finishes
            // undisturbed.
            f.pacing.stopAtSleep = std::uniform_int_distribution<int>(1, 12)(random);
        }

        (void)f.replace(trigger, replacement, evidence);

        const auto after = f.text();
        const auto context = "round " + std::to_string(round) + ": [" + prefix + "|" + trigger + "|" + suffix +
                             "] -> [" + after + "]";
        ASSERT_TRUE(after.starts_with(prefix)) << context;
        // Keeps prefix and suffix from sharing characters. With "a" on both sides, a remaining "a"
        // would pass both comparisons although one was lost, and the length computed below would
        // wrap around.
        ASSERT_GE(after.size(), prefix.size() + suffix.size()) << context;
        ASSERT_TRUE(after.ends_with(suffix)) << context;
        const auto middle = after.substr(prefix.size(), after.size() - prefix.size() - suffix.size());
        ASSERT_TRUE(isAcceptableMiddle(middle, trigger, replacement)) << context;
    }
}

} // namespace
} // namespace tavlo
