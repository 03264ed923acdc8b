#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "input/synthetic_key_ledger.h"
#include "insertion/verified_text_replacer.h"
#include "unit/insertion/replacer_fixture.h"

namespace tavlo {
namespace {

using Result = DirectReplacementResult;
using Strings = std::vector<std::string>;

constexpr std::string_view kTypedEmoji = "😄";
constexpr std::string_view kWrong = "\uf44d"; // what a keycode resolved too late may give

// How a keystroke route is reached, and its trail for each way the typed emoji arrives.
struct Route {
    std::string_view name;
    std::function<void(ReplacerFixture &)> script;
    bool append = false; // typing at the caret, no trigger
    Strings arrived;
    Strings nothingArrived;
    Strings otherArrived;
};

// What reaches the field for the typed emoji; everything else arrives as typed.
struct Arrival {
    std::string_view name;
    std::function<std::string()> emojiArrivesAs;
    bool unreadableAfterTyping = false;
    bool inserted = true;
    Strings Route::*trail = &Route::arrived;
};

void putFieldInWebArea(ReplacerFixture &f) {
    auto web = FakeAccessibilityElement::make(99, "AXWebArea");
    web->addChild(f.field);
    f.keepAlive.push_back(web);
}

// A failed attempt's "seen" is the selection of the last reading: the trigger still selected, or
// the caret after the trigger typed back. Typing over a keyboard selection the field shows goes on
// with the BackSpaces, which type once more; over one it hides, nothing follows.
const Route kRoutes[] = {
    {"typingOverTheSelection",
     [](ReplacerFixture &f) { f.field->settable["AXSelectedText"] = false; },
     false,
     {"attempt I2 O1"},
     {"attempt I2 O2 K4 3,4 3,4 1023"},
     {"attempt I2 O2 K4 3,4 7,0 511"}},
    {"keyboardSelection",
     putFieldInWebArea,
     false,
     {"attempt I3 O1 - 3,4 3,4 0"},
     {"attempt I3 O2 K4 3,4 3,4 0", "attempt I4 O2"},
     {"attempt I3 O2 K4 3,4 7,0 0", "attempt I4 O2"}},
    {"hiddenKeyboardSelection",
     [](ReplacerFixture &f) {
         putFieldInWebArea(f);
         f.keys.hidesSelection = true;
     },
     false,
     {"attempt I3 O1 K7 3,4 7,0 200"},
     {"attempt I3 O2 K4 3,4 7,0 200"},
     {"attempt I3 O2 K4 3,4 7,0 200"}},
    {"backspaces",
     [](ReplacerFixture &f) {
         f.field->settable["AXSelectedTextRange"] = false;
         f.field->settable["AXSelectedText"] = false;
     },
     false,
     {"attempt I4 O1"},
     {"attempt I4 O2"},
     {"attempt I4 O2"}},
    {"typingAtTheCaret", {}, true, {"attempt I6 O1"}, {"attempt I6 O2"}, {"attempt I6 O2"}},
};

const Arrival kArrivals[] = {
    {"emojiArrives", [] { return std::string(kTypedEmoji); }},
    {"nothingArrives", [] { return std::string(); }, false, false, &Route::nothingArrived},
    {"anotherCharacterArrives", [] { return std::string(kWrong); }, false, false,
     &Route::otherArrived},
    {"fieldUnreadable", [] { return std::string(kTypedEmoji); }, true},
};

// Every keystroke route reads the typed emoji back: success only when it stands where the trigger
// stood; otherwise the user's text is as before the insertion, the caret after the trigger and
// nothing selected. A field that cannot be read is taken at its word, as before.
TEST(TypedTextReadBack, EveryKeystrokeRouteReportsWhatTheFieldShowsAndLeavesTheTextWhole) {
    for (const auto &route : kRoutes) {
        for (const auto &arrival : kArrivals) {
            SCOPED_TRACE(std::string(route.name) + " " + std::string(arrival.name));
            ReplacerFixture f;
            const std::string before = route.append ? "hi  rest" : "hi :smi rest";
            f.focusField(before, route.append ? 3 : 7);
            if (route.script) {
                route.script(f);
            }
            f.keys.arrives = [&](std::string_view text) {
                return text == kTypedEmoji ? arrival.emojiArrivesAs() : std::string(text);
            };
            f.keys.afterPost = [&](int) {
                if (arrival.unreadableAfterTyping && f.keys.posted.back().starts_with("text:")) {
                    f.field->failingReads.insert("AXStringForRange");
                }
            };
            const auto result =
                route.append ? f.replacer.insert(kTypedEmoji, f.identity(), f.stop.get_token())
                             : f.replace(":smi", kTypedEmoji);
            f.field->failingReads.clear();
            if (arrival.inserted) {
                EXPECT_EQ(result, Result::dispatched);
                EXPECT_EQ(f.text(), "hi 😄 rest");
                EXPECT_EQ(f.selection(), (TextRange{5, 0}));
                // The synthesiser's wait for the keys ends as soon as the field shows the emoji.
                EXPECT_EQ(f.keys.takenAnswers, std::vector<bool>{true});
            } else {
                EXPECT_EQ(result, Result::aborted);
                EXPECT_EQ(f.text(), before);
                EXPECT_EQ(f.selection(), (TextRange{route.append ? 3 : 7, 0}));
            }
            EXPECT_EQ(f.trail(), route.*arrival.trail);
        }
    }
}

// A slow client that types nothing the first time: where the trigger is already gone, the emoji is
// typed once more.
TEST(TypedTextReadBack, WhereTheTriggerIsGoneTheEmojiIsTypedOnceMore) {
    ReplacerFixture f;
    f.focusField("hi :smi rest", 7);
    f.field->settable["AXSelectedTextRange"] = false;
    f.field->settable["AXSelectedText"] = false;
    int tries = 0;
    f.keys.arrives = [&](std::string_view text) {
        return ++tries == 1 ? std::string() : std::string(text);
    };
    EXPECT_EQ(f.replace(":smi", kTypedEmoji), Result::dispatched);
    EXPECT_EQ(f.text(), "hi 😄 rest");
    EXPECT_EQ(tries, 2);
}

// A browser's page shows typed keys up to 0.7 s late: the emoji that lands after the first half
// second is waited for, never reported lost while it goes in (nor typed a second time), and the
// caret is not put back under it.
TEST(TypedTextReadBack, TextAPageShowsLateIsWaitedFor) {
    const struct Row {
        std::string_view name;
        std::function<void(ReplacerFixture &)> script;
    } rows[] = {
        {"typingOverTheSelection",
         [](ReplacerFixture &f) { f.field->settable["AXSelectedText"] = false; }},
        {"typingWhereTheTriggerWas",
         [](ReplacerFixture &f) {
             f.field->settable["AXSelectedText"] = false;
             // The selected trigger goes at once, the emoji comes late.
             f.keys.arrives = [&f](std::string_view text) {
                 if (text == kTypedEmoji) {
                     f.field->text = "hi  rest";
                     f.field->selection = TextRange{3, 0};
                 }
                 return std::string(text);
             };
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ReplacerFixture f;
        f.focusField("hi :smi rest", 7);
        row.script(f);
        f.keys.lagging(*f.field, f.clock, std::chrono::milliseconds{700});
        EXPECT_EQ(f.replace(":smi", kTypedEmoji), Result::dispatched);
        f.clock.advance(std::chrono::seconds{2});
        f.keys.landDueKeys();
        EXPECT_EQ(f.text(), "hi 😄 rest");
        EXPECT_EQ(f.selection(), (TextRange{5, 0}));
        EXPECT_EQ(std::count(f.keys.posted.begin(), f.keys.posted.end(),
                             "text:" + std::string(kTypedEmoji)),
                  1);
    }
}

// What stands in place of the emoji may be the user's key: it is never deleted once the user typed.
TEST(TypedTextReadBack, TextThatArrivedInsteadIsLeftWhenTheUserTypedMeanwhile) {
    ReplacerFixture f;
    f.focusField("hi :smi rest", 7);
    f.field->settable["AXSelectedText"] = false;
    SyntheticKeyLedger ledger(f.clock);
    f.keys.ledger = &ledger;
    f.keys.arrives = [&](std::string_view text) {
        if (text != kTypedEmoji) {
            return std::string(text);
        }
        ledger.recordUserPress();
        return std::string("k");
    };
    EXPECT_EQ(f.replace(":smi", kTypedEmoji), Result::aborted);
    EXPECT_EQ(f.text(), "hi k rest");
    EXPECT_EQ(f.keys.refusedDeletions.size(), 1U);
}

// Keys of the user's that reach the field while the typed emoji is read back (their hold ended
// early) stand next to the emoji, on either side, with the caret after them: the emoji is in place
// and the insertion counts as done, whichever read the key came before.
TEST(TypedTextReadBack, TheUsersKeysNextToTheTypedEmojiAreNoFailure) {
    struct Row {
        std::string_view name;
        bool beforeTheEmoji; // the application had the key before our keys
        std::string expected;
    };
    const Row rows[] = {{"keyAfterTheEmoji", false, "hi 😄k rest"},
                        {"keyBeforeTheEmoji", true, "hi k😄 rest"}};
    for (const auto &row : rows) {
        for (int read = 1;; ++read) {
            SCOPED_TRACE(std::string(row.name) + " before read " + std::to_string(read));
            ReplacerFixture f;
            f.focusField("hi :smi rest", 7);
            f.field->settable["AXSelectedText"] = false;
            SyntheticKeyLedger ledger(f.clock);
            f.keys.ledger = &ledger;
            bool typed = false;
            bool posted = false;
            int reads = 0;
            const auto typeKey = [&] {
                typed = true;
                auto units = toUtf16(*f.field->text);
                auto caret = f.field->selection->location;
                if (row.beforeTheEmoji) {
                    caret -= static_cast<std::int64_t>(utf16Length(kTypedEmoji));
                }
                units.insert(static_cast<std::size_t>(caret), u"k");
                f.field->text = fromUtf16(units);
                f.field->selection = TextRange{f.field->selection->location + 1, 0};
                ledger.recordUserPress();
            };
            f.keys.afterPost = [&](int) { posted = f.keys.posted.back().starts_with("text:"); };
            f.field->beforeRead = [&](std::string_view) {
                if (posted && !typed && ++reads == read) {
                    typeKey();
                }
            };
            const auto result = f.replace(":smi", kTypedEmoji);
            if (!typed) {
                ASSERT_GT(read, 1) << "the emoji is read back";
                break;
            }
            EXPECT_EQ(result, Result::dispatched);
            EXPECT_EQ(f.text(), row.expected);
            EXPECT_EQ(f.selection(), (TextRange{6, 0})) << "the caret stays after their key";
        }
    }
}

} // namespace
} // namespace tavlo
