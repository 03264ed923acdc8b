#include "app/view/window_presenter.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "platform/qt/window_activation/user_window_activation.h"

namespace tavlo {

void presentWindow(QWidget &window) {
    if (window.isMinimized()) {
        window.showNormal();
    } else {
        window.show();
    }
    window.raise();
    window.activateWindow();
    // The toolkit's request above carries a time the window manager may find older than the
    // user's last key elsewhere; every caller acts on a user's choice made just now.
    requestActivationByUser(window);
}

namespace {

bool isPresentable(const QWidget *widget) {
    if (widget == nullptr || !widget->isWindow() || !widget->isVisible()) {
        return false;
    }
    const auto type = widget->windowType();
    return type != Qt::Tool && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

} // namespace

std::function<void()> frontPresentableWindow() {
    QWidget *front = QApplication::activeWindow();
    if (!isPresentable(front)) {
        front = nullptr;
        for (auto *widget : QApplication::topLevelWidgets()) {
            if (isPresentable(widget)) {
                front = widget;
                break;
            }
        }
    }
    if (front == nullptr) {
        return {};
    }
    return [window = QPointer<QWidget>(front)] {
        if (window) {
            presentWindow(*window);
        }
    };
}

} // namespace tavlo
