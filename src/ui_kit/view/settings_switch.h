#pragma once

#include <QAbstractButton>

namespace tavlo {

// The small on/off switch of the settings: a capsule track with a round knob, filled with the
// accent colour while on. Checkable; Space toggles it; its accessible name is its label (shown
// nowhere: the row's title labels it). Main thread.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(const QString &accessibleLabel, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavlo
