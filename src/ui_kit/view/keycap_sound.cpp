/*
 * Plays two named clicks through players that are looked up by name, made from a WAV file when
 * first needed and then reused, with preloading and playing sharing the same lookup.
 */
#include "ui_kit/view/keycap_sound.h"

#include <QFileInfo>

namespace tavlo {

KeycapSound::KeycapSound(QString soundsFolder, PlayerFactory factory, QObject *parent)
    : QObject(parent), soundsFolder_(std::move(soundsFolder)), factory_(std::move(factory)) {
    // Calling an empty std::function throws, so the default is put in place before player() can
    // use it.
    if (!factory_) {
        factory_ = makeSoundEffectPlayer;
    }
}

KeycapSound::~KeycapSound() = default;

KeycapSound::Player *KeycapSound::player(const QString &name) {
    if (const auto found = players_.find(name); found != players_.end()) {
        return found->second.get();
    }
    const QFileInfo file(soundsFolder_ + "/" + name + ".wav");
    if (!file.isFile() || !file.isReadable()) {
        return nullptr;
    }
    auto made = factory_(file.absoluteFilePath());
    if (!made) {
        return nullptr;
    }
    // Taken before the move, which leaves the unique_ptr empty. The map owns the player from then
    // on.
    auto *player = made.get();
    players_.emplace(name, std::move(made));
    return player;
}

void KeycapSound::warmUp() {
    for (const auto *name : {kKeyDown, kKeyUp}) {
        if (auto *click = player(name)) {
            click->load();
        }
    }
}

void KeycapSound::playKeyDown() { play(kKeyDown); }

void KeycapSound::playKeyUp() { play(kKeyUp); }

void KeycapSound::play(const QString &name) {
    auto *click = player(name);
    if (!click) {
        return;
    }
    // From the start again rather than overlapping itself.
    click->restart();
    // Reached only with a player, so a silent click is not counted.
    ++playCounts_[name];
}

int KeycapSound::playCount(const QString &name) const {
    const auto found = playCounts_.find(name);
    return found == playCounts_.end() ? 0 : found->second;
}

} // namespace tavlo
