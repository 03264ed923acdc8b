#pragma once

#include <QWidget>

namespace tavlo {

// The short bar at the end of a usage row: a faint capsule track and an accent capsule over it, as
// wide as the fraction of the track (never narrower than it is tall). Hidden from assistive
// technologies: the row's text carries the figure. Main thread.
class UsageStrengthBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 44;
    static constexpr int kHeight = 5;

    explicit UsageStrengthBar(double strength, QWidget *parent = nullptr);
    [[nodiscard]] double strength() const { return strength_; }
    [[nodiscard]] QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double strength_;
};

} // namespace tavlo
