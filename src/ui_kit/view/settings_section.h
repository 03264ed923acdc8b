#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace tavlo {

class SettingsLabel;

// A block of a settings pane: an optional header line (callout, medium weight, secondary colour)
// over its content, stacked 12 pixels apart and as wide as the pane. Main thread.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;

    explicit SettingsSection(std::optional<QString> title, QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    [[nodiscard]] SettingsLabel *titleLabel() const { return title_; }

private:
    QVBoxLayout *layout_;
    SettingsLabel *title_ = nullptr;
};

} // namespace tavlo
