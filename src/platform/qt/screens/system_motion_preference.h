#pragma once

#include <QObject>

#include <memory>

#include "picker_ui/motion_preference.h"

class QFileSystemWatcher;
class QProcess;

namespace tavlo {

// The desktop's wish for less motion: GNOME's `org.gnome.desktop.interface enable-animations`
// (read once with `gsettings`, then followed through `gsettings monitor`) and KDE's
// `AnimationDurationFactor` of 0 in kdeglobals (followed with a file watcher). Either one asking
// for no animations counts. Main thread.
class SystemMotionPreference final : public QObject, public MotionPreference {
    Q_OBJECT
public:
    explicit SystemMotionPreference(QObject *parent = nullptr);
    ~SystemMotionPreference() override;

    [[nodiscard]] bool reducesMotion() const override { return gnomeReduces_ || kdeReduces_; }
    [[nodiscard]] Connection observe(std::function<void(bool)> observer) override {
        return changed_.connect(std::move(observer));
    }

    // "false" (any case, quotes and blanks around allowed) means animations are off.
    [[nodiscard]] static bool gnomeValueReducesMotion(const QString &value);

private:
    void readKde();
    void setValues(bool gnome, bool kde);

    bool gnomeReduces_ = false;
    bool kdeReduces_ = false;
    QProcess *monitor_ = nullptr;
    QFileSystemWatcher *watcher_ = nullptr;
    Signal<bool> changed_;
};

} // namespace tavlo
