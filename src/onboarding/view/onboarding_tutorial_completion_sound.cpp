/*
 * Finds the chime's file on demand and restarts its player for each completion; play() does the
 * same lookup as prepare(), so preparing first is optional.
 */
#include "onboarding/view/onboarding_tutorial_completion_sound.h"

#include <QFileInfo>

namespace tavlo {

OnboardingTutorialCompletionSound::OnboardingTutorialCompletionSound(QString soundsFolder,
                                                                     PlayerFactory factory)
    : soundsFolder_(std::move(soundsFolder)), factory_(std::move(factory)) {
    // Calling an empty std::function throws, so the default factory is filled in before player()
    // can use it.
    if (!factory_) {
        factory_ = makeSoundEffectPlayer;
    }
}

OnboardingTutorialCompletionSound::~OnboardingTutorialCompletionSound() = default;

OnboardingTutorialCompletionSound::Player *OnboardingTutorialCompletionSound::player() {
    if (player_) {
        return player_.get();
    }
    const QFileInfo file(soundsFolder_ + "/" + kFileName);
    if (!file.isFile() || !file.isReadable()) {
        return nullptr;
    }
    player_ = factory_(file.absoluteFilePath());
    return player_.get();
}

void OnboardingTutorialCompletionSound::prepare() {
    if (auto *chime = player()) {
        chime->load();
    }
}

void OnboardingTutorialCompletionSound::play() {
    auto *chime = player();
    if (!chime) {
        return;
    }
    chime->restart();
    // A missing file has already returned above, so only chimes that had a player are counted.
    ++playCount_;
}

} // namespace tavlo
