#include "ui_kit/view/sound_player.h"

#include <QSoundEffect>
#include <QUrl>

namespace tavlo {
namespace {

class SoundEffectPlayer final : public SoundPlayer {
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

std::unique_ptr<SoundPlayer> makeSoundEffectPlayer(const QString &path) {
    return std::make_unique<SoundEffectPlayer>(path);
}

} // namespace tavlo
