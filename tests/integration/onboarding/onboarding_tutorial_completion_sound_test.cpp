/*
 * Checks when the completion sound makes its player and which plays it counts, with a silent
 * player in place of audio.
 */
#include "onboarding/view/onboarding_tutorial_completion_sound.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "integration/onboarding/onboarding_view_fixture.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

QString folderOf(const TemporaryFolder &folder) {
    return QString::fromStdString(folder.path().string());
}

// A failed lookup is not remembered: once the file is in the folder, the next play makes the
// player. The final count of 2 comes from the two later calls alone, as the play without a file
// added nothing.
TEST(OnboardingTutorialCompletionSound, MissingChimeIsSilentAndLookedForAgain) {
    test::onboardingApplication();
    TemporaryFolder folder("completion-sound");
    OnboardingTutorialCompletionSound sound(folderOf(folder), test::countingChimes());
    sound.prepare();
    sound.play();
    EXPECT_FALSE(sound.hasPlayer());
    EXPECT_EQ(sound.playCount(), 0);

    std::filesystem::copy_file(TAVLO_SOUNDS_DIR "/Step.wav", folder.path() / "Step.wav");
    sound.play();
    sound.play();
    EXPECT_TRUE(sound.hasPlayer());
    EXPECT_EQ(sound.playCount(), 2) << "a second completion restarts the chime";
}

TEST(OnboardingTutorialCompletionSound, PreparingLoadsTheChimeOnce) {
    test::onboardingApplication();
    int made = 0;
    // Each call of this factory is one load, so two prepares and a play must leave the counter at
    // 1.
    OnboardingTutorialCompletionSound sound(TAVLO_SOUNDS_DIR, [&made](const QString &path) {
        ++made;
        EXPECT_TRUE(path.endsWith("/Step.wav")) << path.toStdString();
        return std::make_unique<test::CountingChime>();
    });
    sound.prepare();
    sound.prepare();
    sound.play();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(sound.playCount(), 1);
}

} // namespace
} // namespace tavlo
