/*
 * Shows a launch-at-login switch that is backed by an outside selection when one is given, and by
 * the controller's registration status otherwise. A click writes to that source, and showState()
 * then sets the switch from the source, not from the click. Changes of status, selection or error
 * message arrive through observers and end in showState() or showError(). The controller is asked
 * to refresh when the control is shown and when the app becomes active.
 */
#include "ui_kit/view/launch_at_login_control.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_kit/launch_at_login_controller.h"
#include "ui_kit/view/kit_divider.h"
#include "ui_kit/view/toggle_switch.h"

namespace tavlo {

namespace {

const QString kTitle = QStringLiteral("Launch at login");
constexpr int kLaunchRowPadding = 16;

} // namespace

LaunchAtLoginControl::LaunchAtLoginControl(LaunchAtLoginController &controller,
                                           Property<bool> *selection, QWidget *parent)
    : QWidget(parent), controller_(controller), selection_(selection),
      toggle_(new ToggleSwitch(kTitle)), approvalHint_(new QWidget),
      openSettings_(new QPushButton(QStringLiteral("Open System Settings…"))) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(kLaunchRowPadding, kLaunchRowPadding / 2, kLaunchRowPadding,
                            kLaunchRowPadding / 2);
    auto *title = new QLabel(kTitle);
    title->setBuddy(toggle_);
    row->addWidget(title, 1);
    row->addWidget(toggle_);
    // The title and the switch were created without a parent; adding their row to this widget's
    // layout makes them its children.
    layout->addLayout(row);

    auto *hintLayout = new QVBoxLayout(approvalHint_);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(0);
    // Placed inside the hint, so the line disappears together with it.
    auto *divider = new KitDivider;
    hintLayout->addWidget(divider);
    auto *hintRow = new QVBoxLayout;
    hintRow->setContentsMargins(kLaunchRowPadding, kLaunchRowPadding, kLaunchRowPadding,
                                kLaunchRowPadding);
    hintRow->setSpacing(12);
    auto *hintText =
        new QLabel(QStringLiteral("Allow Tavlo in Login Items to finish enabling launch at login."));
    hintText->setWordWrap(true);
    hintText->setForegroundRole(QPalette::PlaceholderText);
    hintRow->addWidget(hintText);
    hintRow->addWidget(openSettings_, 0, Qt::AlignLeft);
    hintLayout->addLayout(hintRow);
    layout->addWidget(approvalHint_);

    connect(toggle_, &ToggleSwitch::clicked, this, [this](bool on) {
        // With a selection the click changes only that property and leaves the controller alone.
        if (selection_) {
            selection_->set(on);
        } else {
            controller_.setEnabled(on);
        }
        // The switch falls back to the real state when a change failed.
        showState();
    });
    connect(openSettings_, &QPushButton::clicked, this,
            [this]() { controller_.service().openSystemSettingsLoginItems(); });
    // Coming back from the desktop's settings after approving updates the switch and the hint.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    controller_.refresh();
                }
            });
    // Subscribed after the widgets exist, since both handlers use them.
    statusConnection_ = controller_.registrationStatus().observe(
        [this](LaunchAtLoginRegistrationStatus) { showState(); });
    errorConnection_ = controller_.errorMessage().observe(
        [this](const std::optional<std::string> &message) { showError(message); });
    if (selection_) {
        selectionConnection_ = selection_->observe([this](bool) { showState(); });
    }
    showState();
}

LaunchAtLoginControl::~LaunchAtLoginControl() = default;

// A registration that waits for approval counts as on. Otherwise the switch would drop back to off
// right after the user turned it on, and the hint, which needs isOn(), would not appear.
bool LaunchAtLoginControl::isOn() const {
    if (selection_) {
        return selection_->value();
    }
    const auto status = controller_.registrationStatus().value();
    return status == LaunchAtLoginRegistrationStatus::enabled ||
           status == LaunchAtLoginRegistrationStatus::requiresApproval;
}

// Asks for the hint's own hidden flag, because isVisible() would also be false while the
// surrounding window is not shown.
bool LaunchAtLoginControl::isApprovalHintShown() const { return !approvalHint_->isHidden(); }

void LaunchAtLoginControl::showState() {
    toggle_->setChecked(isOn());
    // Both conditions matter with a selection: if it is off while the status still requires
    // approval, the hint stays hidden.
    approvalHint_->setVisible(isOn() && controller_.registrationStatus().value() ==
                                            LaunchAtLoginRegistrationStatus::requiresApproval);
}

void LaunchAtLoginControl::showEvent(QShowEvent *event) {
    // The registration can change outside the app while the control is hidden.
    controller_.refresh();
    QWidget::showEvent(event);
}

void LaunchAtLoginControl::showError(const std::optional<std::string> &message) {
    if (!message) {
        if (alert_) {
            alert_->close();
        }
        return;
    }
    // An error that arrives while the box is open replaces its text instead of stacking a second
    // box. A closed box deletes itself, so the next error makes a new one.
    if (!alert_) {
        auto *alert = new QMessageBox(QMessageBox::Warning,
                                      QStringLiteral("Couldn’t Update Launch at Login"), {},
                                      QMessageBox::Ok, this);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        // However it is dismissed, the message is cleared.
        connect(alert, &QMessageBox::finished, this,
                [this]() { controller_.clearErrorMessage(); });
        alert_ = alert;
    }
    alert_->setText(QStringLiteral("Couldn’t Update Launch at Login"));
    alert_->setInformativeText(QString::fromStdString(*message));
    // open() returns at once, so the dismissal is handled by the finished connection and not here.
    alert_->open();
}

} // namespace tavlo
