#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "ui_kit/view/sound_player.h"

namespace tavlo {

// The tutorial's chime when a mission is done: "Step.wav" in the sounds folder. The player is made
// on first use and kept for the rest of the run; a missing or unreadable file leaves the chime
// silent and is looked for again next time. Playing again restarts the chime from the beginning.
// Qt's sound effects load and play without blocking the main thread. Main thread.
class OnboardingTutorialCompletionSound {
public:
    using Player = SoundPlayer;
    using PlayerFactory = std::function<std::unique_ptr<Player>(const QString &path)>;

    static constexpr const char *kFileName = "Step.wav";

    // Without a factory the chime plays through Qt's sound effects.
    explicit OnboardingTutorialCompletionSound(QString soundsFolder, PlayerFactory factory = {});
    ~OnboardingTutorialCompletionSound();
    OnboardingTutorialCompletionSound(const OnboardingTutorialCompletionSound &) = delete;
    OnboardingTutorialCompletionSound &
    operator=(const OnboardingTutorialCompletionSound &) = delete;

    // Loads the chime, so the first completion plays without a delay.
    void prepare();
    void play();
    [[nodiscard]] bool hasPlayer() const { return player_ != nullptr; }
    // How many chimes were started (the test's view of playing).
    [[nodiscard]] int playCount() const { return playCount_; }

private:
    Player *player();

    QString soundsFolder_;
    PlayerFactory factory_;
    std::unique_ptr<Player> player_;
    int playCount_ = 0;
};

} // namespace tavlo
