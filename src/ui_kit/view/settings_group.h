#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace tavlo {

// The rounded card that holds a section's rows and dividers: control-background fill (white at 2 %
// in dark), a faint border in the text colour and a soft two-layer shadow. Rows are stacked with no
// spacing. Main thread.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 16;

    explicit SettingsGroup(QWidget *parent = nullptr);

    void addRow(QWidget *row);
    // A hairline between two rows, inset like the rows' text.
    QWidget *addDivider();
    [[nodiscard]] QVBoxLayout *contentLayout() const { return layout_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *layout_;
};

// The hairline between two rows of a group, inset like the rows' text (also for rows added by
// other containers).
[[nodiscard]] QWidget *makeSettingsDivider(QWidget *parent);

} // namespace tavlo
