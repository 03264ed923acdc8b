#pragma once

#include <memory>

#include <QObject>

#include "picker_ui/motion_preference.h"

class QFileSystemWatcher;

namespace tavlo {

// The desktop's wish for less motion: GNOME's `org.gnome.desktop.interface enable-animations`
// through GIO's GSettings (read on a worker thread, so a slow settings backend never holds up the
// GUI, then followed through its change signal) and KDE's `AnimationDurationFactor` of 0 in
// kdeglobals (followed with a file watcher). Either one asking for no animations counts. Until the
// GNOME value arrives it counts as animations on. No child process is started. The program makes
// one and hands it to every window. Main thread.
class SystemMotionPreference final : public QObject, public MotionPreference {
    Q_OBJECT
public:
    explicit SystemMotionPreference(QObject *parent = nullptr);
    ~SystemMotionPreference() override;

    [[nodiscard]] bool reducesMotion() const override { return gnomeReduces_ || kdeReduces_; }
    [[nodiscard]] Connection observe(std::function<void(bool)> observer) override {
        return changed_.connect(std::move(observer));
    }
    // Whether the GNOME value has been read (or found missing).
    [[nodiscard]] bool hasReadGnome() const { return hasReadGnome_; }

    // What the GSettings key holds: false means animations are off.
    [[nodiscard]] static bool gnomeValueReducesMotion(bool enableAnimations) {
        return !enableAnimations;
    }

    struct Gnome;

private:
    void readKde();
    void setValues(bool gnome, bool kde);
    void adoptGnome(std::unique_ptr<Gnome> gnome);

    bool gnomeReduces_ = false;
    bool kdeReduces_ = false;
    bool hasReadGnome_ = false;
    std::unique_ptr<Gnome> gnome_;
    QFileSystemWatcher *watcher_ = nullptr;
    Signal<bool> changed_;
    // The worker's answer holds this weakly and is dropped once the preference is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
