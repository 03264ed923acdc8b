#include "platform/qt/accessibility/scroll_area_accessibility.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace tavlo {

namespace {

// The scroll area as Qt presents it (a client area whose children are the viewport, the shown
// bars' containers and the shown corner), every index checked against the list of now.
class AccessibleScrollArea final : public QAccessibleWidget {
public:
    explicit AccessibleScrollArea(QAbstractScrollArea *area)
        : QAccessibleWidget(area, QAccessible::Client) {}

    [[nodiscard]] bool isValid() const override {
        return QAccessibleWidget::isValid() && area() != nullptr && area()->viewport() != nullptr;
    }
    [[nodiscard]] int childCount() const override { return static_cast<int>(parts().size()); }
    [[nodiscard]] QAccessibleInterface *child(int index) const override {
        const auto list = parts();
        if (index < 0 || index >= list.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(list.at(index));
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override {
        if (child == nullptr) {
            return -1;
        }
        auto *widget = qobject_cast<QWidget *>(child->object());
        return widget != nullptr ? static_cast<int>(parts().indexOf(widget)) : -1;
    }
    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override {
        if (area() == nullptr || !area()->isVisible()) {
            return nullptr;
        }
        for (auto *part : parts()) {
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y)) {
                return QAccessible::queryAccessibleInterface(part);
            }
        }
        return nullptr;
    }

private:
    [[nodiscard]] QAbstractScrollArea *area() const {
        return static_cast<QAbstractScrollArea *>(object());
    }

    // Read afresh on every question: a bar hides or shows whenever the content's size changes.
    [[nodiscard]] QWidgetList parts() const {
        QWidgetList list;
        const auto *scrollArea = area();
        if (scrollArea == nullptr) {
            return list;
        }
        if (auto *viewport = scrollArea->viewport()) {
            list.append(viewport);
        }
        for (const auto *bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()}) {
            if (bar != nullptr && bar->isVisible() && bar->parentWidget() != nullptr) {
                list.append(bar->parentWidget());
            }
        }
        if (auto *corner = scrollArea->cornerWidget(); corner != nullptr && corner->isVisible()) {
            list.append(corner);
        }
        return list;
    }
};

// Asked with each class name from the widget's own up to QObject, before Qt's factory is asked
// with the same name; answering only at the names Qt answers with its scroll area element leaves
// every subclass Qt knows better (text editors, item views) to Qt.
QAccessibleInterface *scrollAreaFactory(const QString &className, QObject *object) {
    if (className != QLatin1String("QScrollArea") &&
        className != QLatin1String("QAbstractScrollArea")) {
        return nullptr;
    }
    auto *area = qobject_cast<QAbstractScrollArea *>(object);
    return area != nullptr ? new AccessibleScrollArea(area) : nullptr;
}

} // namespace

void installScrollAreaAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(scrollAreaFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tavlo
