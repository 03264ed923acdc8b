#pragma once

#include <QWidget>

#include <functional>

class QKeyEvent;

namespace tavlo {

// The picker window's transparent content host. A key event that reaches it (the window never
// takes the focus, so only keys sent to it directly) is offered to the panel's handler first and
// goes on to the usual handling only when the handler declines. It draws no focus frame. Main
// thread.
class KeyboardHandlingHostView : public QWidget {
    Q_OBJECT
public:
    using KeyHandler = std::function<bool(QKeyEvent *event)>;

    explicit KeyboardHandlingHostView(QWidget *parent = nullptr);

    void setOnKeyEvent(KeyHandler handler) { onKeyEvent_ = std::move(handler); }
    [[nodiscard]] bool hasKeyHandler() const { return static_cast<bool>(onKeyEvent_); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    KeyHandler onKeyEvent_;
};

} // namespace tavlo
