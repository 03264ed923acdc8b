#pragma once

#include <QWidget>

#include <functional>

namespace tavlo {

// An invisible region that reports a left-button press made elsewhere in its own window: the
// settings lists clear their selection with it. It never takes a click itself, and every press
// still reaches what was clicked. Presses in other windows of the program, other buttons, drags,
// scrolls and keys report nothing. It listens only while it is shown in a window. Main thread.
class ClickOutsideDetector : public QWidget {
    Q_OBJECT
public:
    explicit ClickOutsideDetector(QWidget *parent = nullptr);
    ~ClickOutsideDetector() override;

    void setOnClickOutside(std::function<void()> onClickOutside) {
        onClickOutside_ = std::move(onClickOutside);
    }
    [[nodiscard]] bool isMonitoring() const { return monitoring_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setMonitoring(bool monitoring);

    std::function<void()> onClickOutside_ = [] {};
    bool monitoring_ = false;
    // One press passes the application's filter once per widget it propagates to.
    const QEvent *lastPress_ = nullptr;
    quint64 lastPressTime_ = 0;
};

} // namespace tavlo
