#include "ui_kit/view/about_app_icon_button.h"

#include <filesystem>

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "integration/ui_kit/ui_kit_fixture.h"
#include "support/temporary_folder.h"
#include "ui_kit/view/keycap_sound.h"

namespace tavlo {
namespace {

// Counts loads instead of loading: test machines may have no sound server.
struct CountingPlayer final : KeycapSound::Player {
    // The counter is borrowed, so it must outlive each player; null means the loads are not
    // counted.
    explicit CountingPlayer(int *loads) : loads_(loads) {}
    void load() override {
        if (loads_ != nullptr) {
            ++*loads_;
        }
    }
    // Empty on purpose for these tests: playCount() still rises, so the count comes from
    // KeycapSound and not from the player.
    void restart() override {}
    int *loads_;
};

// The pointer is captured by value, so the players from one factory all add to the same counter.
// The sound file path is ignored.
KeycapSound::PlayerFactory countingPlayers(int *loads = nullptr) {
    return [loads](const QString &) { return std::make_unique<CountingPlayer>(loads); };
}

QString folderOf(const TemporaryFolder &folder) {
    return QString::fromStdString(folder.path().string());
}

TEST(AboutAppIconButton, PressPlaysKeyDownAndReleasePlaysKeyUp) {
    test::kitApplication();
    TemporaryFolder folder("keycaps");
    std::filesystem::copy_file(TAVLO_SOUNDS_DIR "/KeyDown.wav", folder.path() / "KeyDown.wav");
    std::filesystem::copy_file(TAVLO_SOUNDS_DIR "/KeyUp.wav", folder.path() / "KeyUp.wav");
    int loads = 0;
    KeycapSound sound(folderOf(folder), countingPlayers(&loads));
    // Declared after the sound it points to, so the button is destroyed first.
    AboutAppIconButton button(96, &sound);
    button.show();
    // Showing prepares and loads both clicks.
    EXPECT_TRUE(sound.hasPlayer("KeyDown"));
    EXPECT_TRUE(sound.hasPlayer("KeyUp"));
    EXPECT_EQ(loads, 2);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(sound.playCount("KeyDown"), 1);
    EXPECT_EQ(sound.playCount("KeyUp"), 0);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(sound.playCount("KeyUp"), 1);
    EXPECT_EQ(button.accessibleName(), "Tavlo");
}

TEST(KeycapSound, MissingClickIsSilentAndLookedForAgain) {
    test::kitApplication();
    TemporaryFolder folder("keycaps-missing");
    std::filesystem::copy_file(TAVLO_SOUNDS_DIR "/KeyUp.wav", folder.path() / "KeyUp.wav");
    KeycapSound sound(folderOf(folder), countingPlayers());
    sound.playKeyDown();
    sound.playKeyUp();
    EXPECT_EQ(sound.playCount("KeyDown"), 0);
    EXPECT_EQ(sound.playCount("KeyUp"), 1);
    // The file appears only after a failed attempt. If the miss were remembered, the next count
    // would stay at 0.
    std::filesystem::copy_file(TAVLO_SOUNDS_DIR "/KeyDown.wav", folder.path() / "KeyDown.wav");
    sound.playKeyDown();
    EXPECT_EQ(sound.playCount("KeyDown"), 1);
}

TEST(AcknowledgementsSheet, ShowsTheNoticesOrSaysTheFileIsMissing) {
    test::kitApplication();
    TemporaryFolder folder("notices");
    const auto path = folderOf(folder) + "/Acknowledgements.txt";
    // Must run before the file is opened below, since opening it for writing creates it.
    EXPECT_EQ(AcknowledgementsSheet::loadNotices(path),
              "The acknowledgements file is missing from this build.");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ICU — Unicode License\nnlohmann/json — MIT\n");
    // Closing flushes the text, so the sheets below read all of it.
    file.close();
    for (const bool dark : {false, true}) {
        // A new sheet for each scheme, as the click on Done hides it.
        AcknowledgementsSheet sheet(path);
        test::applyKitScheme(sheet, dark);
        EXPECT_EQ(sheet.notices(),
                  QString::fromUtf8("ICU — Unicode License\nnlohmann/json — MIT\n"));
        EXPECT_EQ(sheet.size(), QSize(620, 480));
        sheet.show();
        EXPECT_TRUE(sheet.doneButton()->isDefault());
        test::saveKitScreenshot(sheet, dark ? "acknowledgements_sheet_dark"
                                            : "acknowledgements_sheet_light");
        QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
    }
}

TEST(AboutAppIconButton, Screenshots) {
    test::kitApplication();
    for (const bool dark : {false, true}) {
        QWidget window;
        test::applyKitScheme(window, dark);
        auto *layout = new QHBoxLayout(&window);
        // A null sound is accepted: the button still shows its pressed state, without clicks.
        auto *normal = new AboutAppIconButton(96, nullptr);
        auto *pressed = new AboutAppIconButton(96, nullptr);
        layout->addWidget(normal);
        layout->addWidget(pressed);
        window.show();
        QTest::mousePress(pressed, Qt::LeftButton);
        test::saveKitScreenshot(window, dark ? "about_app_icon_dark" : "about_app_icon_light");
        // Released only after the capture, so that the picture holds one button up and one down.
        QTest::mouseRelease(pressed, Qt::LeftButton);
    }
}

} // namespace
} // namespace tavlo
