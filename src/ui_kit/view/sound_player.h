#pragma once

#include <memory>

class QString;

namespace tavlo {

// One short sound. The program's plays through Qt's sound effects, which load and play without
// blocking the main thread; tests count instead. Main thread.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Loads the sound ahead of its first play.
    virtual void load() {}
    // Plays from the beginning, also while it is still playing.
    virtual void restart() = 0;
};

// Qt's sound effects live in a module of their own (with the sound backend and the audio server's
// client library), loaded on the first `load` or `restart` of any such player, so a run that plays
// no sound never maps them. Without the module the sound stays silent.
[[nodiscard]] std::unique_ptr<SoundPlayer> makeSoundEffectPlayer(const QString &path);

} // namespace tavlo
