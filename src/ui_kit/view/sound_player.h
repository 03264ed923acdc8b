#pragma once

#include <memory>

class QString;

namespace tavlo {

// One loaded short sound. The program's plays through Qt's sound effects, which load and play
// without blocking the main thread; tests count instead. Main thread.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays from the beginning, also while it is still playing.
    virtual void restart() = 0;
};

[[nodiscard]] std::unique_ptr<SoundPlayer> makeSoundEffectPlayer(const QString &path);

} // namespace tavlo
