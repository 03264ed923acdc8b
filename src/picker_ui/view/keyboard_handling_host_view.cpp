/*
 * Offers each key press to the installed handler and accepts the event if that returns true;
 * otherwise, or without a handler, QWidget handles it.
 */
#include "picker_ui/view/keyboard_handling_host_view.h"

#include <QKeyEvent>

namespace tavlo {

KeyboardHandlingHostView::KeyboardHandlingHostView(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void KeyboardHandlingHostView::keyPressEvent(QKeyEvent *event) {
    if (onKeyEvent_ && onKeyEvent_(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tavlo
