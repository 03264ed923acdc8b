/*
 * Pins down the form's rules: which addresses count as valid, when sending is allowed, and what
 * the texts say. The rules are called on the class itself with everything they need as arguments,
 * so no form or fake is built here. The address and send rules are checked through tables, where
 * each row becomes a test named after its first field; the texts are compared directly.
 */
#include "feedback/feedback_form_rules.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct EmailCase {
    std::string_view name;
    std::string_view email;
    // Validity and the visible error are separate answers: a blank address is not valid, yet it
    // shows no error.
    bool valid;
    bool showsError;
};

class EmailRuleTest : public testing::TestWithParam<EmailCase> {};

TEST_P(EmailRuleTest, MatchesTheWholeTrimmedText) {
    EXPECT_EQ(FeedbackFormRules::isValidEmail(GetParam().email), GetParam().valid);
    EXPECT_EQ(FeedbackFormRules::showsEmailError(GetParam().email), GetParam().showsError);
}

// A valid address has one at sign with text before it, no white space inside, and a stop in the
// domain with text on both sides. The domain ".example.org" passes through its second stop, which
// has ".example" before it and "org" after it. The domain ".org" fails because nothing stands
// before its only stop. Row names become test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmailRuleTest,
    testing::Values(EmailCase{"plain", "ana@example.org", true, false},
                    EmailCase{"spacesAround", "  ana@example.org \n", true, false},
                    EmailCase{"severalStopsInDomain", "ana@mail.example.co.uk", true, false},
                    EmailCase{"stopFirstInDomainButAnotherLater", "ana@.example.org", true, false},
                    EmailCase{"nonAscii", "zoë@exämple.de", true, false},
                    EmailCase{"noStopAfterAt", "ana@example", false, true},
                    EmailCase{"stopOnlyAtEnd", "ana@example.", false, true},
                    EmailCase{"stopOnlyAtStart", "ana@.org", false, true},
                    EmailCase{"nothingBeforeAt", "@example.org", false, true},
                    EmailCase{"twoAtSigns", "ana@b@example.org", false, true},
                    EmailCase{"spaceInside", "ana maria@example.org", false, true},
                    EmailCase{"noBreakSpaceInside", "ana\u00a0maria@example.org", false, true},
                    EmailCase{"noAt", "example.org", false, true},
                    EmailCase{"empty", "", false, false},
                    EmailCase{"onlySpaces", "   ", false, false}),
    [](const auto &row) { return std::string(row.param.name); });

struct SendCase {
    std::string_view name;
    // In the rows the fields are, in order: phase, category, message, replies switch, address, and
    // whether screenshots are still being read.
    FeedbackFormRules::SendState state;
    bool canSend;
};

class CanSendTest : public testing::TestWithParam<SendCase> {};

TEST_P(CanSendTest, Decides) {
    EXPECT_EQ(FeedbackFormRules::canSendFeedback(GetParam().state), GetParam().canSend);
}

constexpr auto kEditing = FeedbackPhase::editing;
constexpr auto kBug = FeedbackCategory::bug;

// Apart from freshForm, each refused row breaks a single condition, so a failing row points to the
// rule that changed. The address counts only while replies are on, which is why "nope" doesn't
// stop the second row.
INSTANTIATE_TEST_SUITE_P(
    Rows, CanSendTest,
    testing::Values(
        SendCase{"complete", {kEditing, kBug, "It broke", true, "ana@example.org", false}, true},
        SendCase{
            "repliesOffIgnoresAddress", {kEditing, kBug, "It broke", false, "nope", false}, true},
        SendCase{"freshForm", {kEditing, std::nullopt, "", true, "", false}, false},
        SendCase{"noCategory", {kEditing, std::nullopt, "It broke", false, "", false}, false},
        SendCase{"whiteSpaceMessage", {kEditing, kBug, "   \n", false, "", false}, false},
        SendCase{"repliesWithoutAddress", {kEditing, kBug, "It broke", true, "", false}, false},
        SendCase{"repliesWithBadAddress",
                 {kEditing, kBug, "It broke", true, "ana@example", false},
                 false},
        SendCase{"sending", {FeedbackPhase::sending, kBug, "It broke", false, "", false}, false},
        SendCase{"sent", {FeedbackPhase::sent, kBug, "It broke", false, "", false}, false},
        SendCase{"screenshotsStillReading", {kEditing, kBug, "It broke", false, "", true}, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FeedbackFormRules, SentMessageNamesTheTrimmedAddressOnlyWithReplies) {
    // With replies off the address is left out even though it is valid, since no reply will be
    // sent to it.
    EXPECT_EQ(FeedbackFormRules::sentMessage(false, "ana@example.org"),
              "It's on its way to the Tavlo team.");
    // The form keeps the address as typed, so the spaces around it have to be trimmed here before
    // it goes into the sentence.
    EXPECT_EQ(FeedbackFormRules::sentMessage(true, " ana@example.org "),
              "It's on its way to the Tavlo team. We'll reply to ana@example.org.");
}

TEST(FeedbackFormRules, PlaceholderFollowsTheCategory) {
    // No category and the category "other" share the general question. Only bug and idea have a
    // text of their own.
    EXPECT_EQ(FeedbackFormRules::messagePlaceholder(std::nullopt), "What's on your mind?");
    EXPECT_EQ(FeedbackFormRules::messagePlaceholder(FeedbackCategory::bug),
              "What happened, and in which app? What were you expecting instead? What are the "
              "steps to reproduce the issue?");
    EXPECT_EQ(FeedbackFormRules::messagePlaceholder(FeedbackCategory::idea),
              "What would you like Tavlo to do?");
    EXPECT_EQ(FeedbackFormRules::messagePlaceholder(FeedbackCategory::other),
              "What's on your mind?");
}

TEST(FeedbackFormRules, VersionSummary) {
    EXPECT_EQ(FeedbackFormRules::versionSummary("1.4 beta", 120), "1.4 beta (Build 120)");
}

} // namespace
} // namespace tavlo
