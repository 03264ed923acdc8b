#include "ui_kit/view/keycap_sound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace tavlo {

KeycapSound::KeycapSound(QString soundsFolder, QObject *parent)
    : QObject(parent), soundsFolder_(std::move(soundsFolder)) {}

QSoundEffect *KeycapSound::player(const QString &name) {
    if (const auto found = players_.find(name); found != players_.end()) {
        return found->second;
    }
    const QFileInfo file(soundsFolder_ + "/" + name + ".wav");
    if (!file.isFile() || !file.isReadable()) {
        return nullptr;
    }
    auto *effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    players_.emplace(name, effect);
    return effect;
}

void KeycapSound::warmUp() {
    (void)player(kKeyDown);
    (void)player(kKeyUp);
}

void KeycapSound::playKeyDown() { play(kKeyDown); }

void KeycapSound::playKeyUp() { play(kKeyUp); }

void KeycapSound::play(const QString &name) {
    auto *effect = player(name);
    if (!effect) {
        return;
    }
    // From the start again rather than overlapping itself.
    effect->stop();
    effect->play();
    ++playCounts_[name];
}

int KeycapSound::playCount(const QString &name) const {
    const auto found = playCounts_.find(name);
    return found == playCounts_.end() ? 0 : found->second;
}

} // namespace tavlo
