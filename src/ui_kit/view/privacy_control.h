#pragma once

#include <QWidget>

#include "foundation/signal.h"

namespace tavlo {

class MotionPreference;
class TelemetryConsentEditing;
class ToggleSwitch;
class PrivacyConsentIcon;

// The two consent switches in one rounded group: crash and error reports, and anonymous usage
// analytics, each with its icon (red bug, green bars; grey at half opacity and shrunk to 0.9 when
// off), title and explanation. A switch writes the consent store at once, which starts or stops
// what depends on it. Main thread.
class PrivacyControl : public QWidget {
    Q_OBJECT
public:
    PrivacyControl(TelemetryConsentEditing &telemetryConsent, MotionPreference *motion = nullptr,
                   QWidget *parent = nullptr);
    ~PrivacyControl() override;

    [[nodiscard]] ToggleSwitch *diagnosticDataSwitch() const { return diagnosticSwitch_; }
    [[nodiscard]] ToggleSwitch *usageAnalyticsSwitch() const { return analyticsSwitch_; }
    [[nodiscard]] PrivacyConsentIcon *diagnosticDataIcon() const { return diagnosticIcon_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TelemetryConsentEditing &consent_;
    ToggleSwitch *diagnosticSwitch_ = nullptr;
    ToggleSwitch *analyticsSwitch_ = nullptr;
    PrivacyConsentIcon *diagnosticIcon_ = nullptr;
    PrivacyConsentIcon *analyticsIcon_ = nullptr;
    Connection diagnosticConnection_;
    Connection analyticsConnection_;
};

// A template icon tinted by its consent flag: its colour and full size when on, grey at half
// opacity and 0.9 of its size when off, changing over 0.2 s (at once under reduced motion).
// Main thread.
class PrivacyConsentIcon : public QWidget {
    Q_OBJECT
public:
    PrivacyConsentIcon(const QString &resource, QSize frame, QColor onColour,
                       MotionPreference *motion, QWidget *parent = nullptr);

    void setOn(bool on);
    // 0 off, 1 on; between while it changes.
    [[nodiscard]] qreal onProgress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString resource_;
    QSize frame_;
    QColor onColour_;
    MotionPreference *motion_;
    class PickerAnimationRunner *runner_;
    qreal progress_ = 1;
};

} // namespace tavlo
