#include <functional>

#include <gtest/gtest.h>

#include "input/synthetic_key_ledger.h"
#include "insertion/verified_text_replacer.h"
#include "unit/insertion/replacer_fixture.h"

namespace tavlo {
namespace {

using Result = DirectReplacementResult;

constexpr std::string_view kBefore = "hi ";
constexpr std::string_view kTrigger = ":smi";
constexpr std::string_view kAfter = " rest";
constexpr std::string_view kEmoji = "😄";

// The user's key as the application handles it: it replaces the selection the field really holds
// and is known to the ledger as a key that reached the application.
void typeUserKey(FakeAccessibilityElement &field, SyntheticKeyLedger &ledger) {
    auto units = toUtf16(field.text.value_or(""));
    const auto selection = field.selection.value_or(TextRange{0, 0});
    units.replace(static_cast<std::size_t>(selection.location),
                  static_cast<std::size_t>(selection.length), u"k");
    field.text = fromUtf16(units);
    field.selection = TextRange{selection.location + 1, 0};
    ledger.recordUserPress();
}

// One way of writing, chosen by what the field allows.
struct WriteCase {
    std::string_view name;
    std::function<void(ReplacerFixture &)> script;
};

class TypingDuringReplacementTest : public testing::TestWithParam<WriteCase> {};

// A key lands after every step in turn: after each trip to the main thread, each edit of the field
// (and, writing through it, each read of it) and each synthesised key. Whatever the step, the
// user's text stays whole and in order, the caret is never set back before their key, and the
// result says what the field shows.
TEST_P(TypingDuringReplacementTest, NoTextOutsideTheTriggerIsLostAndTheResultMatchesTheField) {
    const auto original = std::string(kBefore) + std::string(kTrigger) + std::string(kAfter);
    // The hold may not take (no keyboard hook, or its bound passed): writing through the field
    // stays safe without it.
    const bool writesDirectly = GetParam().name.starts_with("directWrite");
    for (const bool holdTakes : {true, false}) {
        if (!holdTakes && !writesDirectly) {
            break;
        }
        for (int step = 1;; ++step) {
            ReplacerFixture f;
            f.focusField(original, static_cast<std::int64_t>(kBefore.size() + kTrigger.size()));
            SyntheticKeyLedger ledger(f.clock);
            f.keys.ledger = &ledger;
            GetParam().script(f);
            int steps = 0;
            bool typed = false;
            bool held = false;
            bool landedLate = false;
            // While the user's keys are held, the key waits and lands as the hold ends.
            const auto next = [&] {
                if (++steps == step && !typed) {
                    typed = true;
                    if (f.keys.holding && holdTakes) {
                        held = true;
                    } else {
                        typeUserKey(*f.field, ledger);
                    }
                }
            };
            f.keys.afterHold = [&] {
                if (held) {
                    held = false;
                    landedLate = true;
                    typeUserKey(*f.field, ledger);
                }
            };
            const auto fieldScript = f.field->afterEdit;
            f.field->afterEdit = [&, fieldScript](FakeAccessibilityElement &field,
                                                  std::string_view operation) {
                if (fieldScript) {
                    fieldScript(field, operation);
                }
                next();
            };
            f.pacing.afterMain = [&](int) { next(); };
            // A trip reads the field between its edits: a key may come between those reads as well.
            f.field->beforeRead = [&](std::string_view) { next(); };
            f.keys.afterPost = [&](int) { next(); };

            const auto result = f.replace(kTrigger, kEmoji);
            EXPECT_FALSE(f.keys.holding) << "every hold ends";
            if (!typed) {
                ASSERT_GT(step, 3) << "every method takes several steps";
                break;
            }
            const auto text = f.text();
            SCOPED_TRACE(std::string(GetParam().name) + (holdTakes ? "" : " unheld") + " step " +
                         std::to_string(step) + ": \"" + text + "\" " +
                         std::string(rawValue(result)));
            // The user's key lands where the application's caret stands; where that is belongs to
            // the toolkit. What counts: it is there, and nothing else of theirs went.
            auto rest = text;
            const auto key = rest.find('k');
            ASSERT_NE(key, std::string::npos) << "the user's key is lost";
            if (const auto emojiAt = text.find(kEmoji);
                writesDirectly && emojiAt != std::string::npos && emojiAt < key) {
                // Writing through the field, their next key goes where the caret stands: after this
                // one, never before it.
                const auto afterKey = static_cast<std::int64_t>(
                    utf16Length(std::string_view(text).substr(0, key + 1)));
                ASSERT_TRUE(f.field->selection);
                EXPECT_GE(f.field->selection->location, afterKey)
                    << "the caret went back over the key";
            }
            rest.erase(key, 1);
            ASSERT_EQ(rest.find('k'), std::string::npos);
            ASSERT_TRUE(rest.starts_with(kBefore) && rest.ends_with(kAfter))
                << "text around the trigger is lost";
            auto middle = rest.substr(kBefore.size(), rest.size() - kBefore.size() - kAfter.size());
            const auto emoji = middle.find(kEmoji);
            if (emoji != std::string::npos) {
                middle.erase(emoji, kEmoji.size());
            }
            EXPECT_TRUE(kTrigger.starts_with(middle)) << "only the trigger may go";
            if (emoji == std::string::npos) {
                // The user's key must never take the place of the trigger while no emoji is there:
                // the keystroke methods hold it until their keys are in.
                EXPECT_EQ(middle, kTrigger) << "neither the trigger nor the emoji";
            }
            if (result == Result::aborted) {
                // All or nothing: an emoji in the field is never reported as a failure.
                EXPECT_EQ(emoji, std::string::npos) << "aborted with the emoji in the field";
            } else {
                EXPECT_NE(emoji, std::string::npos);
                EXPECT_EQ(middle, "") << "the trigger stays beside the emoji";
            }
            if (result == Result::replaced && step < steps && !landedLate) {
                // Read back after the key: only a field showing exactly what was written says so.
                EXPECT_NE(text.find(std::string(kEmoji) + std::string(kAfter)), std::string::npos);
            }
            if (landedLate && emoji != std::string::npos) {
                // Held to the end of the run, the key follows the emoji.
                EXPECT_LT(text.find(kEmoji), key) << "the held key went before the emoji";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TypingDuringReplacementTest,
    testing::Values(
        WriteCase{"directWrite", [](ReplacerFixture &) {}},
        // A toolkit that puts the caret at the end of the text after every edit.
        WriteCase{"directWriteCaretToTheEnd",
                  [](ReplacerFixture &f) {
                      f.field->afterEdit = [](FakeAccessibilityElement &field,
                                              std::string_view operation) {
                          if (operation != "setSelectedTextRange") {
                              field.selection =
                                  TextRange{static_cast<std::int64_t>(utf16Length(*field.text)), 0};
                          }
                      };
                  }},
        // A toolkit whose selection stays where it was when text is inserted after it.
        WriteCase{"directWriteSelectionStays",
                  [](ReplacerFixture &f) {
                      auto kept = std::make_shared<TextRange>();
                      f.field->afterEdit = [kept](FakeAccessibilityElement &field,
                                                  std::string_view operation) {
                          if (operation == "setSelectedTextRange") {
                              *kept = *field.selection;
                          } else if (operation == "insertText") {
                              field.selection = *kept;
                          }
                      };
                  }},
        WriteCase{"typingOverTheSelection",
                  [](ReplacerFixture &f) { f.field->settable["AXSelectedText"] = false; }},
        WriteCase{
            "backspaces",
            [](ReplacerFixture &f) {
                f.field->settable["AXSelectedTextRange"] = false;
                f.field->settable["AXSelectedText"] = false;
            },
        }),
    [](const auto &row) { return std::string(row.param.name); });

// A window switch between the field's check and a key: the keys stop before the other window gets
// one.
TEST(VerifiedTextReplacer, PostsNoKeyOnceAnotherProcessHoldsTheKeyboardFocus) {
    ReplacerFixture f;
    f.focusField("hi :smi rest", 7);
    f.field->settable["AXSelectedTextRange"] = false;
    f.field->settable["AXSelectedText"] = false;
    f.keys.afterPost = [&](int posted) {
        if (posted == 2) {
            f.keys.focusedProcess = FakeTextEditingTargetProvider::kProcess + 1;
        }
    };
    EXPECT_EQ(f.replace(":smi", "😄"), Result::aborted);
    EXPECT_EQ(f.keys.posted, (std::vector<std::string>{"BackSpace", "BackSpace"}));
    EXPECT_EQ(f.text(), "hi :s rest");
    ASSERT_FALSE(f.trail().empty());
    EXPECT_EQ(f.trail().back(), "stop X4");
    EXPECT_TRUE(f.keys.postKey(SyntheticKey::leftArrow, false)) << "the limit ends with its job";
}

} // namespace
} // namespace tavlo
