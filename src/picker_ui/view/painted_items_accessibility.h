#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <vector>

namespace tavlo {

// Widgets that paint their items themselves (the browser's cells, the category buttons, the
// action menu's rows) implement this so assistive technologies still see one element per item:
// its name, place, role and whether it can be pressed. Main thread.
class AccessiblePaintedItems {
public:
    struct Item {
        QString name;
        QRect rect; // in the widget's coordinates
        QAccessible::Role role = QAccessible::Button;
        bool enabled = true;
        bool selected = false;
    };

    virtual ~AccessiblePaintedItems() = default;
    // The items on screen now, in reading order.
    [[nodiscard]] virtual std::vector<Item> accessibleItems() const = 0;
    virtual void pressAccessibleItem(int index) = 0;
};

// Installs, once per process, the factory that gives every widget implementing
// `AccessiblePaintedItems` an accessible interface with one child per item.
void installPaintedItemsAccessibility();

} // namespace tavlo
