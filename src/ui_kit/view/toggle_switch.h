#pragma once

#include <QAbstractButton>

namespace tavlo {

// An on/off switch: a capsule with a round knob, the accent colour when on. Its text is not drawn
// (the row beside it shows the title) but is its name for assistive technologies, which read it as
// a check box. `clicked(bool)` reports the user's change; `setChecked` from the owner does not.
// Main thread.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString &title, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    [[nodiscard]] bool hitButton(const QPoint &pos) const override;
};

} // namespace tavlo
