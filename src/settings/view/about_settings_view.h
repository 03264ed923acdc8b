#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/signal.h"

class QLabel;
class QPushButton;

namespace tavlo {

class KeycapSound;
class MainQueue;
class MotionPreference;
class SettingsRow;
class TelemetryConsentEditing;
class ToggleSwitch;
class UpdateStatusProviding;

// The About pane: the program's icon, name and release line, the software-update rows, the two
// privacy choices, the Debug Info sheet and the acknowledgements. Everything shown is read live
// from the services; the pane keeps only whether a sheet is open. Main thread.
class AboutSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        MainQueue &mainQueue;
        std::string displayLabel;
        std::int64_t build = 1;
        UpdateStatusProviding &updates;
        // Absent: the Privacy section is left out.
        TelemetryConsentEditing *consent = nullptr;
        KeycapSound *keycapSound = nullptr;
        MotionPreference *motion = nullptr;
        // The acknowledgements text file.
        QString acknowledgementsPath;
        // Makes the Debug Info sheet; absent: the Troubleshooting section is left out.
        std::function<QWidget *(QWidget *parent)> makeDebugInfoSheet;
    };

    explicit AboutSettingsView(Dependencies dependencies, QWidget *parent = nullptr);

    [[nodiscard]] QLabel *releaseLine() const { return releaseLine_; }
    [[nodiscard]] SettingsRow *updateRow() const { return updateRow_; }
    [[nodiscard]] QPushButton *updateButton() const { return updateButton_; }
    [[nodiscard]] QWidget *automaticInstallBlock() const { return automaticBlock_; }
    [[nodiscard]] ToggleSwitch *automaticInstallSwitch() const { return automaticSwitch_; }
    [[nodiscard]] QPushButton *acknowledgementsButton() const { return acknowledgementsButton_; }
    // The sheet on screen, if any.
    [[nodiscard]] QWidget *sheet() const { return sheet_; }

private:
    QWidget *makeHeader();
    QWidget *makeUpdatesSection();
    void showUpdates();
    void presentSheet(QWidget *content, const QString &title);

    Dependencies dependencies_;
    QLabel *releaseLine_ = nullptr;
    SettingsRow *updateRow_ = nullptr;
    QPushButton *updateButton_ = nullptr;
    QWidget *automaticBlock_ = nullptr;
    ToggleSwitch *automaticSwitch_ = nullptr;
    QPushButton *acknowledgementsButton_ = nullptr;
    QPointer<QWidget> sheet_;
    Connection updatesConnection_;
};

} // namespace tavlo
