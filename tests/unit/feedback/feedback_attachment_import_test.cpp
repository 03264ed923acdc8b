#include "feedback/feedback_attachment_import.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_feedback_attachment_files.h"

namespace tavlo {
namespace {

using Files = FakeFeedbackAttachmentFiles;
using Kind = FeedbackAttachmentLoadError::Kind;

struct TypeCase {
    std::string_view name;
    std::optional<FeedbackFileType> byContent;
    std::optional<FeedbackFileType> byExtension;
    std::optional<std::string> expected; // the MIME type; "!" for refused
};

class ImageContentTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(ImageContentTypeTest, TriesContentThenExtension) {
    Files files;
    files.add("/in/file", {GetParam().byContent, GetParam().byExtension,
                           std::vector<std::uint8_t>{1}, std::nullopt});
    const auto type = FeedbackAttachmentImport::imageContentType(files, "/in/file", "Shown Name");
    if (GetParam().expected == "!") {
        ASSERT_FALSE(type);
        EXPECT_EQ(type.error(),
                  (FeedbackAttachmentLoadError{Kind::unsupportedFileType, "Shown Name"}));
    } else {
        ASSERT_TRUE(type);
        EXPECT_EQ(type.value(), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ImageContentTypeTest,
    testing::Values(
        TypeCase{"pngByContent", Files::image("image/png"), Files::image("image/png"), "image/png"},
        TypeCase{"pngWithoutExtension", Files::image("image/png"), std::nullopt, "image/png"},
        TypeCase{"contentWinsOverExtension", Files::image("image/webp"), Files::image("image/png"),
                 "image/webp"},
        TypeCase{"textNamedPng", Files::other("text/plain"), Files::image("image/png"),
                 "image/png"},
        TypeCase{"contentUnknownNamedJpeg", std::nullopt, Files::image("image/jpeg"), "image/jpeg"},
        TypeCase{"imageWithoutMimeName", Files::image(""), std::nullopt, ""},
        TypeCase{"pdf", Files::other("application/pdf"), Files::other("application/pdf"), "!"},
        TypeCase{"nothingKnown", std::nullopt, std::nullopt, "!"}),
    [](const auto &row) { return std::string(row.param.name); });

std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t value = 7) {
    return std::vector<std::uint8_t>(count, value);
}

TEST(FeedbackAttachmentImport, LoadsEveryFileInOrderUnderItsName) {
    Files files;
    files.addPng("/shots/one.png", {1});
    files.add("/shots/two", {Files::image("image/jpeg"), std::nullopt, bytes(3), std::nullopt});
    const std::vector<std::filesystem::path> paths{"/shots/two", "/shots/one.png"};
    const auto loaded = FeedbackAttachmentImport::load(files, paths);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded.value().size(), 2U);
    EXPECT_EQ(loaded.value()[0], FeedbackAttachment::make("two", bytes(3), "image/jpeg"));
    EXPECT_EQ(loaded.value()[1], FeedbackAttachment::make("one.png", {1}, "image/png"));
    EXPECT_NE(loaded.value()[0].id, loaded.value()[1].id);
}

struct LoadFailureCase {
    std::string_view name;
    std::vector<std::string> paths;
    FeedbackAttachmentLoadError error;
    int reads; // files read before the refusal
};

class LoadFailureTest : public testing::TestWithParam<LoadFailureCase> {
protected:
    LoadFailureTest() {
        files.addPng("/s/ok.png", bytes(10));
        files.add("/s/notes.pdf", {Files::other("application/pdf"), Files::other("application/pdf"),
                                   bytes(10), std::nullopt});
        files.add("/s/locked.png", {Files::image("image/png"), std::nullopt, std::nullopt, 10});
        files.add("/s/huge.png", {Files::image("image/png"), std::nullopt, bytes(1),
                                  kMaxFeedbackScreenshotBytes + 1});
        files.add("/s/nine.png", {Files::image("image/png"), std::nullopt, bytes(1), 9'000'000});
        // Two screenshots just below the per-file bound: each fits, both would make an envelope
        // the outbox refuses.
        files.add("/s/first.png", {Files::image("image/png"), std::nullopt, bytes(1), 9'900'000});
        files.add("/s/second.png", {Files::image("image/png"), std::nullopt, bytes(1), 9'900'000});
    }
    Files files;
};

TEST_P(LoadFailureTest, RefusesTheWholeCall) {
    std::vector<std::filesystem::path> paths(GetParam().paths.begin(), GetParam().paths.end());
    const auto loaded = FeedbackAttachmentImport::load(files, paths);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), GetParam().error);
    EXPECT_EQ(files.readCount, GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoadFailureTest,
    testing::Values(
        LoadFailureCase{"pngAndPdf",
                        {"/s/ok.png", "/s/notes.pdf"},
                        {Kind::unsupportedFileType, "notes.pdf"},
                        1},
        LoadFailureCase{
            "unreadable", {"/s/locked.png", "/s/ok.png"}, {Kind::unreadableFile, "locked.png"}, 1},
        LoadFailureCase{"missing", {"/s/gone.png"}, {Kind::unsupportedFileType, "gone.png"}, 0},
        LoadFailureCase{"hugeIsNeverRead", {"/s/huge.png"}, {Kind::fileTooLarge, "huge.png"}, 0},
        LoadFailureCase{"tooLargeInAll",
                        {"/s/nine.png", "/s/nine.png", "/s/nine.png"},
                        {Kind::tooLargeInAll, "nine.png"},
                        1},
        LoadFailureCase{"twoJustBelowTheFileBound",
                        {"/s/first.png", "/s/second.png"},
                        {Kind::tooLargeInAll, "second.png"},
                        1},
        LoadFailureCase{"tooMany",
                        {"/s/ok.png", "/s/ok.png", "/s/ok.png", "/s/ok.png", "/s/ok.png",
                         "/s/ok.png", "/s/ok.png", "/s/ok.png", "/s/ok.png", "/s/ok.png",
                         "/s/ok.png"},
                        {Kind::tooManyFiles, ""},
                        0}),
    [](const auto &row) { return std::string(row.param.name); });

struct MergeCase {
    std::string_view name;
    std::vector<FeedbackAttachment> current;
    std::vector<FeedbackAttachment> incoming;
    std::vector<std::string> expectedNames; // empty with an error
    std::optional<Kind> error;
};

class MergeTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, SkipsDuplicatesWithinTheBounds) {
    const auto merged = FeedbackAttachmentImport::merge(GetParam().current, GetParam().incoming);
    if (GetParam().error) {
        ASSERT_FALSE(merged);
        EXPECT_EQ(merged.error().kind, *GetParam().error);
        return;
    }
    ASSERT_TRUE(merged);
    std::vector<std::string> names;
    for (const auto &attachment : merged.value()) {
        names.push_back(attachment.filename);
    }
    EXPECT_EQ(names, GetParam().expectedNames);
}

FeedbackAttachment png(std::string name, std::vector<std::uint8_t> data = {1, 2}) {
    return FeedbackAttachment::make(std::move(name), std::move(data), "image/png");
}

std::vector<FeedbackAttachment> numbered(std::size_t count) {
    std::vector<FeedbackAttachment> list;
    for (std::size_t index = 0; index < count; ++index) {
        list.push_back(png("shot" + std::to_string(index) + ".png"));
    }
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MergeTest,
    testing::Values(
        MergeCase{"appendsInOrder",
                  {png("a.png")},
                  {png("b.png"), png("c.png")},
                  {"a.png", "b.png", "c.png"},
                  std::nullopt},
        MergeCase{"sameFileAgainIsOneRow", {png("a.png")}, {png("a.png")}, {"a.png"}, std::nullopt},
        MergeCase{
            "twiceInOneCallIsOneRow", {}, {png("a.png"), png("a.png")}, {"a.png"}, std::nullopt},
        MergeCase{"sameBytesOtherNameAreTwo",
                  {png("a.png")},
                  {png("copy.png")},
                  {"a.png", "copy.png"},
                  std::nullopt},
        MergeCase{"sameNameOtherBytesAreTwo",
                  {png("a.png")},
                  {png("a.png", {9})},
                  {"a.png", "a.png"},
                  std::nullopt},
        MergeCase{"duplicatesDoNotCountAgainstTheBound",
                  numbered(10),
                  numbered(10),
                  {"shot0.png", "shot1.png", "shot2.png", "shot3.png", "shot4.png", "shot5.png",
                   "shot6.png", "shot7.png", "shot8.png", "shot9.png"},
                  std::nullopt},
        MergeCase{"eleventhIsRefused", numbered(10), {png("new.png")}, {}, Kind::tooManyFiles},
        MergeCase{"overTheBytesInAll",
                  {png("a.png", bytes(7'000'000, 1)), png("b.png", bytes(7'000'000, 2))},
                  {png("c.png", bytes(7'000'000, 3))},
                  {},
                  Kind::tooLargeInAll}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
