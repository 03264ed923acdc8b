#pragma once

#include <QPushButton>

namespace tavlo {

// The "Show all" / "Show less" text button under a long list, in the accent colour, as wide as
// its container with the text at the leading edge. Each click flips `isExpanded`. Main thread.
class SettingsShowAllButton : public QPushButton {
    Q_OBJECT
public:
    explicit SettingsShowAllButton(QWidget *parent = nullptr);

    [[nodiscard]] bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool expanded_ = false;
};

} // namespace tavlo
