// Qt's sound effects, kept in a module of their own: the program loads it (and with it the sound
// backend and its audio server client) only when a sound is about to play.

#include <QSoundEffect>
#include <QString>
#include <QUrl>

#include "ui_kit/view/sound_player.h"

namespace {

class SoundEffectPlayer final : public tavlo::SoundPlayer {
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

extern "C" __attribute__((visibility("default"))) tavlo::SoundPlayer *
tavlo_make_sound_effect(const QString &path) {
    return new SoundEffectPlayer(path);
}
