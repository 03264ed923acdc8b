/*
 * Watches the application's mouse presses while shown and runs a callback for a left press in its
 * own window but outside its rectangle. Showing starts the watch; hiding or destruction ends it.
 */
#include "ui_kit/view/click_outside_detector.h"

#include <QApplication>
#include <QMouseEvent>

namespace tavlo {

ClickOutsideDetector::ClickOutsideDetector(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

ClickOutsideDetector::~ClickOutsideDetector() { setMonitoring(false); }

void ClickOutsideDetector::setMonitoring(bool monitoring) {
    // Keeps installs and removals paired, so destruction after hiding does nothing.
    if (monitoring == monitoring_) {
        return;
    }
    monitoring_ = monitoring;
    if (monitoring) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

void ClickOutsideDetector::showEvent(QShowEvent *event) {
    setMonitoring(true);
    QWidget::showEvent(event);
}

void ClickOutsideDetector::hideEvent(QHideEvent *event) {
    setMonitoring(false);
    QWidget::hideEvent(event);
}

bool ClickOutsideDetector::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::MouseButtonPress) {
        return false;
    }
    auto *press = static_cast<QMouseEvent *>(event);
    auto *target = qobject_cast<QWidget *>(watched);
    if (press->button() != Qt::LeftButton || !target) {
        return false;
    }
    // A press that propagates to parent widgets passes this filter again. The timestamp is
    // compared too because a later event can reuse the address, which is never dereferenced.
    if (press == lastPress_ && press->timestamp() == lastPressTime_) {
        return false;
    }
    lastPress_ = press;
    lastPressTime_ = press->timestamp();
    if (!window() || target->window() != window()) {
        return false;
    }
    // Global coordinates make the test independent of which widget received the press.
    const auto local = mapFromGlobal(press->globalPosition().toPoint());
    if (!rect().contains(local)) {
        onClickOutside_();
    }
    // The press goes on to what was clicked.
    return false;
}

} // namespace tavlo
