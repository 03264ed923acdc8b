#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace tavlo {

// A few values side by side as segments of one control, one of them chosen (the usage pane's
// period switcher). The value lives with the owner: a click checks its segment at once and reports
// it through `selectionChanged`; `setSelection` with a value that is no option checks none. New
// options reuse the control: only the segment count and the changed titles are updated. Main
// thread.
class SegmentedTabs : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString id;
        QString title;
    };

    explicit SegmentedTabs(const QString &label, QWidget *parent = nullptr);

    void setOptions(const std::vector<Option> &options);
    void setSelection(const std::optional<QString> &id);
    // -1 when no segment is selected.
    [[nodiscard]] int selectedSegment() const;
    [[nodiscard]] const std::vector<QPushButton *> &segments() const { return segments_; }

Q_SIGNALS:
    void selectionChanged(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void styleSegments();
    void segmentClicked(QPushButton *segment);
    void segmentToggled(QPushButton *segment, bool checked);
    void applySelection();
    void setChecked(QPushButton *segment, bool checked);

    QHBoxLayout *layout_;
    std::vector<QPushButton *> segments_;
    std::vector<Option> options_;
    std::optional<QString> selection_;
    // Set while the tabs check segments themselves, so only the user's toggles count.
    bool applying_ = false;
};

} // namespace tavlo
