#include "onboarding/view/onboarding_tutorial_completion_sound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace tavlo {

namespace {

class SoundEffectPlayer final : public OnboardingTutorialCompletionSound::Player {
public:
    explicit SoundEffectPlayer(const QString &path) {
        effect_.setSource(QUrl::fromLocalFile(path));
    }
    void restart() override {
        effect_.stop();
        effect_.play();
    }

private:
    QSoundEffect effect_;
};

} // namespace

OnboardingTutorialCompletionSound::OnboardingTutorialCompletionSound(QString soundsFolder,
                                                                     PlayerFactory factory)
    : soundsFolder_(std::move(soundsFolder)), factory_(std::move(factory)) {
    if (!factory_) {
        factory_ = [](const QString &path) { return std::make_unique<SoundEffectPlayer>(path); };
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

void OnboardingTutorialCompletionSound::prepare() { (void)player(); }

void OnboardingTutorialCompletionSound::play() {
    auto *chime = player();
    if (!chime) {
        return;
    }
    chime->restart();
    ++playCount_;
}

} // namespace tavlo
