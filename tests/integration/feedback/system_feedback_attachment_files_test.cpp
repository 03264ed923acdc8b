#include "feedback/view/system_feedback_attachment_files.h"

#include <filesystem>
#include <string>

#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>

#include "feedback/feedback_attachment_import.h"
#include "integration/feedback/feedback_test_application.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

class SystemFeedbackAttachmentFilesTest : public testing::Test {
protected:
    SystemFeedbackAttachmentFilesTest() {
        test::feedbackApplication();
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString((folder.path() / "shot.png").string()), "PNG");
        std::filesystem::copy_file(folder.path() / "shot.png",
                                   folder.path() / "shot-without-extension");
        folder.write("notes.png", "just some text, named like an image\n");
        folder.write("notes.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
        folder.write("empty.png", "");
    }

    [[nodiscard]] std::optional<std::string> typeOf(const std::string &name) const {
        const auto type =
            FeedbackAttachmentImport::imageContentType(files, folder.path() / name, name);
        if (!type) {
            return "refused: " + type.error().errorDescription();
        }
        return type.value();
    }

    TemporaryFolder folder;
    SystemFeedbackAttachmentFiles files;
};

TEST_F(SystemFeedbackAttachmentFilesTest, TypesByContentThenByExtension) {
    EXPECT_EQ(typeOf("shot.png"), "image/png");
    EXPECT_EQ(typeOf("shot-without-extension"), "image/png");
    EXPECT_EQ(typeOf("notes.png"), "image/png");
    EXPECT_EQ(typeOf("empty.png"), "image/png");
    EXPECT_EQ(typeOf("notes.pdf"), "refused: notes.pdf is not a supported image file.");
}

TEST_F(SystemFeedbackAttachmentFilesTest, ReadsWholeFilesWithinTheBound) {
    const auto path = folder.path() / "shot.png";
    const auto size = files.size(path);
    ASSERT_TRUE(size);
    const auto data = files.read(path, *size);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), *size);
    EXPECT_FALSE(files.read(path, *size - 1));
    EXPECT_FALSE(files.read(folder.path() / "missing.png", 100));
    EXPECT_FALSE(files.size(folder.path() / "missing.png"));
}

TEST_F(SystemFeedbackAttachmentFilesTest, DetailLineNamesTypeAndSizeInTheUsersLocale) {
    const auto decimal = QLocale().decimalPoint();
    EXPECT_EQ(feedbackAttachmentMetadata(FeedbackAttachment::make("a.png", {}, "image/png")),
              QStringLiteral("image/png \u2022 Zero bytes"));
    EXPECT_EQ(feedbackAttachmentMetadata(
                  FeedbackAttachment::make("a", std::vector<std::uint8_t>(1234), std::nullopt)),
              QStringLiteral("image file \u2022 1") + decimal + QStringLiteral("2 kB"));
    // The unit word is the locale's own ("Bytes" in German).
    EXPECT_EQ(feedbackAttachmentMetadata(
                  FeedbackAttachment::make("a", std::vector<std::uint8_t>(245), "image/jpeg"))
                  .compare(QStringLiteral("image/jpeg \u2022 245 bytes"), Qt::CaseInsensitive),
              0);
}

} // namespace
} // namespace tavlo
