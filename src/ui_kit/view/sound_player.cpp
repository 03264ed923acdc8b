#include "ui_kit/view/sound_player.h"

#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QString>

namespace tavlo {
namespace {

using MakeSoundEffect = SoundPlayer *(*)(const QString &path);

// The sound effects module, loaded on first use and kept; nothing when it cannot be found.
MakeSoundEffect soundEffectMaker() {
    static const MakeSoundEffect maker = [] {
        const QDir programFolder(QCoreApplication::applicationDirPath());
        for (const auto &folder :
             {QStringLiteral("."), QStringLiteral(TAVLO_SOUND_MODULE_FROM_PROGRAM)}) {
            QLibrary module(
                programFolder.filePath(folder + QStringLiteral("/libtavlo_sound_effects.so")));
            if (auto found =
                    reinterpret_cast<MakeSoundEffect>(module.resolve("tavlo_make_sound_effect"))) {
                return found; // the module stays loaded
            }
        }
        return MakeSoundEffect{};
    }();
    return maker;
}

// Made at once, loaded when about to play: the sound backend costs memory all day once loaded.
class LazySoundEffectPlayer final : public SoundPlayer {
public:
    explicit LazySoundEffectPlayer(QString path) : path_(std::move(path)) {}
    void load() override {
        if (!loaded_) {
            loaded_ = true;
            if (const auto maker = soundEffectMaker()) {
                player_.reset(maker(path_));
            }
        }
    }
    void restart() override {
        load();
        if (player_) {
            player_->restart();
        }
    }

private:
    QString path_;
    bool loaded_ = false;
    std::unique_ptr<SoundPlayer> player_;
};

} // namespace

std::unique_ptr<SoundPlayer> makeSoundEffectPlayer(const QString &path) {
    return std::make_unique<LazySoundEffectPlayer>(path);
}

} // namespace tavlo
