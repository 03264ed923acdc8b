#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "ui_kit/view/sound_player.h"

namespace tavlo {

// The About icon's key clicks: "KeyDown" when the icon is pressed, "KeyUp" when it is released,
// WAV files in the sounds folder. A player is made on first use and kept; a missing or unreadable
// file leaves that click silent and is looked for again next time. Pressing again while a click
// plays restarts it; the two clicks have their own players, so they may overlap. Qt's sound
// effects load and play without blocking the main thread. Main thread.
class KeycapSound : public QObject {
    Q_OBJECT
public:
    using Player = SoundPlayer;
    using PlayerFactory = std::function<std::unique_ptr<Player>(const QString &path)>;

    static constexpr const char *kKeyDown = "KeyDown";
    static constexpr const char *kKeyUp = "KeyUp";

    // Without a factory the clicks play through Qt's sound effects.
    explicit KeycapSound(QString soundsFolder, PlayerFactory factory = {},
                         QObject *parent = nullptr);
    ~KeycapSound() override;

    // Loads both clicks, so the first press plays without a delay.
    void warmUp();
    void playKeyDown();
    void playKeyUp();
    [[nodiscard]] bool hasPlayer(const QString &name) const { return players_.contains(name); }
    // How many clicks were started, per name (the test's view of playing).
    [[nodiscard]] int playCount(const QString &name) const;

private:
    Player *player(const QString &name);
    void play(const QString &name);

    QString soundsFolder_;
    PlayerFactory factory_;
    std::map<QString, std::unique_ptr<Player>> players_;
    std::map<QString, int> playCounts_;
};

} // namespace tavlo
