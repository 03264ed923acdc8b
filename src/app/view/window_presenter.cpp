#include "app/view/window_presenter.h"

#include <QApplication>
#include <QWidget>

namespace tavlo {

void presentWindow(QWidget &window) {
    if (window.isMinimized()) {
        window.showNormal();
    } else {
        window.show();
    }
    window.raise();
    window.activateWindow();
}

bool hasPresentableWindow() {
    for (const auto *widget : QApplication::topLevelWidgets()) {
        const auto type = widget->windowType();
        if (widget->isVisible() && type != Qt::Tool && type != Qt::Popup && type != Qt::ToolTip &&
            type != Qt::SplashScreen) {
            return true;
        }
    }
    return false;
}

} // namespace tavlo
