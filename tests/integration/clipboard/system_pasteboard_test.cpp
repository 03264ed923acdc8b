/*
 * Checks on the application's real clipboard that copying an emoji replaces the whole content, not
 * just its text, so older rich text cannot be pasted in its place.
 */
#include "platform/qt/clipboard/system_pasteboard.h"

#include <memory>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace tavlo {
namespace {

class SystemPasteboardTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "system_pasteboard_test";
        static char *argv[] = {name, nullptr};
        application_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application when the suite ends, before static objects are torn down.
    static void TearDownTestSuite() { application_.reset(); }

    static inline std::unique_ptr<QGuiApplication> application_;
};

TEST_F(SystemPasteboardTest, ReplacesEverythingWithTheEmojiText) {
    auto *clipboard = QGuiApplication::clipboard();
    auto *rich = new QMimeData;
    rich->setHtml("<b>old</b>");
    rich->setText("old");
    // The clipboard takes ownership of the data here, so the test must not delete it.
    clipboard->setMimeData(rich);

    SystemPasteboard pasteboard;
    pasteboard.copyToPasteboard("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF"); // thumbs up, dark skin tone

    EXPECT_EQ(clipboard->text().toStdString(), "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF");
    ASSERT_NE(clipboard->mimeData(), nullptr);
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());
}

} // namespace
} // namespace tavlo
