#pragma once

#include <QObject>
#include <QString>

#include <map>

class QSoundEffect;

namespace tavlo {

// The About icon's key clicks: "KeyDown" when the icon is pressed, "KeyUp" when it is released,
// WAV files in the sounds folder. A player is made on first use and kept; a missing or unreadable
// file leaves that click silent and is looked for again next time. Pressing again while a click
// plays restarts it; the two clicks have their own players, so they may overlap. Qt's sound
// effects load and play without blocking the main thread. Main thread.
class KeycapSound : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kKeyDown = "KeyDown";
    static constexpr const char *kKeyUp = "KeyUp";

    explicit KeycapSound(QString soundsFolder, QObject *parent = nullptr);

    // Loads both clicks, so the first press plays without a delay.
    void warmUp();
    void playKeyDown();
    void playKeyUp();
    [[nodiscard]] bool hasPlayer(const QString &name) const { return players_.contains(name); }
    // How many clicks were started, per name (the test's view of playing).
    [[nodiscard]] int playCount(const QString &name) const;

private:
    QSoundEffect *player(const QString &name);
    void play(const QString &name);

    QString soundsFolder_;
    std::map<QString, QSoundEffect *> players_;
    std::map<QString, int> playCounts_;
};

} // namespace tavlo
