#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "foundation/property.h"
#include "foundation/signal.h"

class QLabel;
class QPushButton;

namespace tavlo {

class LaunchAtLoginController;
class ToggleSwitch;

// The "Launch at login" switch. Without a selection it shows and drives the login item through
// the controller (on while enabled or awaiting approval); with one (the onboarding's pending
// choice) it edits that value only. While the switch reads on and the desktop still waits for the
// user's approval, a hint with "Open System Settings…" appears. The status is read again when the
// control appears and whenever the program becomes active. A failed change shows the alert
// "Couldn’t Update Launch at Login" until the user confirms it. Main thread.
class LaunchAtLoginControl : public QWidget {
    Q_OBJECT
public:
    LaunchAtLoginControl(LaunchAtLoginController &controller, Property<bool> *selection = nullptr,
                         QWidget *parent = nullptr);
    ~LaunchAtLoginControl() override;

    [[nodiscard]] ToggleSwitch *toggle() const { return toggle_; }
    [[nodiscard]] bool isApprovalHintShown() const;
    [[nodiscard]] QPushButton *openSettingsButton() const { return openSettings_; }
    // The error alert while it is shown; null otherwise.
    [[nodiscard]] QMessageBox *alert() const { return alert_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] bool isOn() const;
    void showState();
    void showError(const std::optional<std::string> &message);

    LaunchAtLoginController &controller_;
    Property<bool> *selection_;
    ToggleSwitch *toggle_;
    QWidget *approvalHint_;
    QPushButton *openSettings_;
    QPointer<QMessageBox> alert_;
    Connection statusConnection_;
    Connection errorConnection_;
    Connection selectionConnection_;
};

} // namespace tavlo
