#pragma once

#include <QWidget>

namespace tavlo {

// A 1-point hairline across its width in the primary colour at low opacity, so it reads the same
// on light and dark windows. Hidden from assistive technologies. Main thread.
class KitDivider : public QWidget {
    Q_OBJECT
public:
    explicit KitDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavlo
