/*
 * Checks the values that make up a submission: the text composed from it, the categories' names,
 * its attachments, and the messages for files that can't be attached. Composed texts and error
 * messages are compared character for character through tables, so a change in wording or spacing
 * shows up here. The attachment tests separate content from identity: each one made gets its own
 * id, but equality looks only at the content.
 */
#include "feedback/feedback_submission.h"

#include <string_view>

#include <gtest/gtest.h>

#include "foundation/uuid.h"

namespace tavlo {
namespace {

const FeedbackSystemDetails kSubmissionDetails{
    "1.4 (Build 120)", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0", "x86_64"};

struct ComposedCase {
    std::string_view name;
    FeedbackCategory category;
    std::string_view message;
    // The whole text, newlines included. It is compared exactly, so the blank lines are part of
    // what is checked.
    std::string_view expected;
};

class ComposedMessageTest : public testing::TestWithParam<ComposedCase> {};

TEST_P(ComposedMessageTest, JoinsCategoryMessageAndContext) {
    FeedbackSubmission submission;
    submission.category = GetParam().category;
    submission.message = GetParam().message;
    submission.email = "someone@example.org"; // never part of the text
    submission.systemDetails = kSubmissionDetails;
    // An attachment is added to show that neither its name nor its content shows up in the
    // composed text.
    submission.attachments.push_back(FeedbackAttachment::debugInfo("report"));
    EXPECT_EQ(submission.composedMessage(), GetParam().expected);
}

// The text is the category's title, a blank line, the message, another blank line and the context,
// with no newline at the end. An empty message keeps both separators, which leaves four newlines
// in a row. "More emoji" with two newlines of its own also gives four, two from the message and
// two from the separator, because composing doesn't trim.
INSTANTIATE_TEST_SUITE_P(
    Rows, ComposedMessageTest,
    testing::Values(
        ComposedCase{
            "bug", FeedbackCategory::bug, "It crashed.",
            "Category: Bug\n\nIt crashed.\n\nApp Context:\nVersion/build: 1.4 (Build 120)\n"
            "Operating system: Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
            "Architecture: x86_64"},
        ComposedCase{"otherUsesItsTitle", FeedbackCategory::other, "Hi",
                     "Category: Something else\n\nHi\n\nApp Context:\nVersion/build: 1.4 (Build "
                     "120)\nOperating system: Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
                     "Architecture: x86_64"},
        ComposedCase{"emptyMessage", FeedbackCategory::bug, "",
                     "Category: Bug\n\n\n\nApp Context:\nVersion/build: 1.4 (Build 120)\n"
                     "Operating system: Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
                     "Architecture: x86_64"},
        ComposedCase{"messageEndingInNewlinesKeepsThem", FeedbackCategory::idea, "More emoji\n\n",
                     "Category: Idea\n\nMore emoji\n\n\n\nApp Context:\nVersion/build: 1.4 (Build "
                     "120)\nOperating system: Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
                     "Architecture: x86_64"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FeedbackCategory, RawValuesAndTitlesInOrder) {
    std::vector<std::string_view> raw;
    std::vector<std::string_view> titles;
    for (const auto category : kAllFeedbackCategories) {
        raw.push_back(rawValue(category));
        titles.push_back(title(category));
        // Each raw value must parse back to its own category, so a category written out as text
        // can be read in again.
        EXPECT_EQ(parseFeedbackCategory(rawValue(category)), category);
    }
    EXPECT_EQ(raw, (std::vector<std::string_view>{"bug", "idea", "other"}));
    EXPECT_EQ(titles, (std::vector<std::string_view>{"Bug", "Idea", "Something else"}));
    // Parsing takes the exact lower-case raw value. The title "Bug" differs only in its capital
    // and is still refused.
    EXPECT_EQ(parseFeedbackCategory("Bug"), std::nullopt);
}

TEST(FeedbackAttachment, DebugInfoCarriesTheReportAsMarkdown) {
    const auto attachment = FeedbackAttachment::debugInfo("# Tavlo ✓");
    EXPECT_EQ(attachment.filename, "tavlo-debug-info.md");
    EXPECT_EQ(attachment.contentType, "text/markdown");
    // The check mark takes several bytes in UTF-8, so comparing the bytes shows that the report is
    // stored unchanged.
    EXPECT_EQ(std::string(attachment.data.begin(), attachment.data.end()), "# Tavlo ✓");
    EXPECT_TRUE(isUuidText(attachment.id));

    // An empty report still makes a complete attachment, with name and type set and no bytes in
    // it.
    const auto empty = FeedbackAttachment::debugInfo("");
    EXPECT_TRUE(empty.data.empty());
    EXPECT_EQ(empty.filename, "tavlo-debug-info.md");
    EXPECT_EQ(empty.contentType, "text/markdown");
}

TEST(FeedbackAttachment, EqualityIgnoresTheIdentity) {
    const auto first = FeedbackAttachment::make("a.png", {1, 2, 3}, "image/png");
    const auto second = FeedbackAttachment::make("a.png", {1, 2, 3}, "image/png");
    // The ids must differ even for equal content, because the form uses them to tell which row to
    // remove.
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, FeedbackAttachment::make("b.png", {1, 2, 3}, "image/png"));
    EXPECT_NE(first, FeedbackAttachment::make("a.png", {1, 2}, "image/png"));
    // A missing content type is not the same as a known one, even when name and bytes agree.
    EXPECT_NE(first, FeedbackAttachment::make("a.png", {1, 2, 3}, std::nullopt));
}

struct ErrorCase {
    std::string_view name;
    // Holds the kind of failure and the name of the file it concerns. The name is empty when the
    // failure is about the number of files.
    FeedbackAttachmentLoadError error;
    std::string_view expected;
};

class AttachmentErrorTextTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(AttachmentErrorTextTest, Describes) {
    EXPECT_EQ(GetParam().error.errorDescription(), GetParam().expected);
}

using ErrorKind = FeedbackAttachmentLoadError::Kind;

// The limits are 10 MB for one file, 10 files, and 15 MB together. Two files of 8 MB each pass the
// first limit but make 16 MB, so the total needs its own message, which names the file that
// doesn't fit.
INSTANTIATE_TEST_SUITE_P(Rows, AttachmentErrorTextTest,
                         testing::Values(ErrorCase{"unsupported",
                                                   {ErrorKind::unsupportedFileType, "notes.pdf"},
                                                   "notes.pdf is not a supported image file."},
                                         ErrorCase{"unreadable",
                                                   {ErrorKind::unreadableFile, "shot.png"},
                                                   "Tavlo couldn't read shot.png."},
                                         ErrorCase{"tooLarge",
                                                   {ErrorKind::fileTooLarge, "huge.png"},
                                                   "huge.png is larger than 10 MB."},
                                         ErrorCase{"tooMany",
                                                   {ErrorKind::tooManyFiles, ""},
                                                   "Feedback can take at most 10 screenshots."},
                                         ErrorCase{"tooLargeInAll",
                                                   {ErrorKind::tooLargeInAll, "second.png"},
                                                   "second.png doesn't fit: screenshots can take "
                                                   "at most 15 MB in all."}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
