/*
 * Gives assistive technologies an element for each item that a widget paints itself. The factory
 * recognises such widgets and wraps them in a container interface, whose child() makes one item
 * interface per index on demand. An item keeps only its widget and index and reads name, place and
 * state from a fresh accessibleItems() list. Made children are registered with Qt and found again
 * by id, and a press goes back to the widget by index.
 */
#include "picker_ui/view/painted_items_accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

namespace tavlo {

namespace {

// A sideways cast between two unrelated bases of the same object, which needs dynamic_cast. It
// gives null for a null widget and for one that does not implement the item interface.
AccessiblePaintedItems *itemsOf(QWidget *widget) {
    return dynamic_cast<AccessiblePaintedItems *>(widget);
}

// One painted item. It holds its widget weakly and reads the item afresh on every question, so
// it never answers with a stale name or place.
class PaintedItemAccessible final : public QAccessibleInterface,
                                    public QAccessibleActionInterface {
public:
    PaintedItemAccessible(QWidget *widget, int index) : widget_(widget), index_(index) {}

    // An interface can outlive its item: when the list shrinks from six items to five, index 5
    // turns invalid, although the object still exists.
    [[nodiscard]] bool isValid() const override {
        const auto *items = widget_ ? itemsOf(widget_.data()) : nullptr;
        return items && index_ < static_cast<int>(items->accessibleItems().size());
    }
    // An item has no QObject of its own, which is why its interface has to be registered by hand
    // in child().
    [[nodiscard]] QObject *object() const override { return nullptr; }
    [[nodiscard]] QWindow *window() const override {
        return widget_ ? widget_->window()->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface *parent() const override {
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface *child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    [[nodiscard]] QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        const auto item = current();
        return kind == QAccessible::Name && item ? item->name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    [[nodiscard]] QRect rect() const override {
        const auto item = current();
        if (!item || !widget_) {
            return {};
        }
        // Qt expects screen coordinates here, while the item's rectangle is relative to the
        // widget.
        return {widget_->mapToGlobal(item->rect.topLeft()), item->rect.size()};
    }
    [[nodiscard]] QAccessible::Role role() const override {
        const auto item = current();
        return item ? item->role : QAccessible::NoRole;
    }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state;
        const auto item = current();
        state.invalid = !item;
        state.disabled = item && !item->enabled;
        state.selectable = item && item->role == QAccessible::Cell;
        state.selected = item && item->selected;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        // The caller gets a bare void pointer, so the cast to the action base must happen here:
        // with two base classes, that part of the object has a different address.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        // Checked again at press time, since the widget or the item may have gone after the action
        // was offered.
        if (name == pressAction() && widget_ && isValid()) {
            itemsOf(widget_.data())->pressAccessibleItem(index_);
        }
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    [[nodiscard]] std::optional<AccessiblePaintedItems::Item> current() const {
        const auto *items = widget_ ? itemsOf(widget_.data()) : nullptr;
        if (!items) {
            return std::nullopt;
        }
        // Fetched once, so the bounds check and the access see the same list. The item is returned
        // as a copy because this list dies with the call.
        const auto all = items->accessibleItems();
        if (index_ < 0 || index_ >= static_cast<int>(all.size())) {
            return std::nullopt;
        }
        return all[static_cast<std::size_t>(index_)];
    }

    // Becomes null when the widget is destroyed, so an interface still held by a client answers
    // with empty values.
    QPointer<QWidget> widget_;
    int index_;
};

// The widget with one child per painted item. Children are made on first request and kept until
// the widget's interface goes, which unregisters them.
class PaintedItemsAccessible final : public QAccessibleWidget {
public:
    explicit PaintedItemsAccessible(QWidget *widget) : QAccessibleWidget(widget) {}
    ~PaintedItemsAccessible() override {
        // No QObject stands behind the children whose destruction would make Qt drop them, so they
        // are deleted through their ids.
        for (const auto &[index, id] : children_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    [[nodiscard]] int childCount() const override {
        const auto *items = itemsOf(widget());
        return items ? static_cast<int>(items->accessibleItems().size()) : 0;
    }
    [[nodiscard]] QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // The same index gives the same interface, even after the list has shrunk and grown: with
        // 4 items left child(7) is null, but its entry stays and serves again once there are 8.
        if (const auto found = children_.find(index); found != children_.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto *item = new PaintedItemAccessible(widget(), index);
        children_[index] = QAccessible::registerAccessibleInterface(item);
        return item;
    }
    // Finds only children that child() has already made; for others the answer is -1.
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override {
        for (const auto &[index, id] : children_) {
            if (QAccessible::accessibleInterface(id) == child) {
                return index;
            }
        }
        return -1;
    }
    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override {
        const auto *items = itemsOf(widget());
        if (!items) {
            return nullptr;
        }
        // The point arrives in screen coordinates: with the widget at (100, 50), (130, 60) becomes
        // (30, 10). Where rectangles overlap, the earlier item wins.
        const auto local = widget()->mapFromGlobal(QPoint(x, y));
        const auto all = items->accessibleItems();
        for (std::size_t index = 0; index < all.size(); ++index) {
            if (all[index].rect.contains(local)) {
                return child(static_cast<int>(index));
            }
        }
        return nullptr;
    }

private:
    // Mutable because the const child() fills it. It holds ids, as Qt owns the registered
    // interfaces.
    mutable std::map<int, QAccessible::Id> children_;
};

QAccessibleInterface *paintedItemsFactory(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && itemsOf(widget)) {
        return new PaintedItemsAccessible(widget);
    }
    // Null leaves the object to Qt's other factories, so ordinary widgets keep their usual
    // interface.
    return nullptr;
}

} // namespace

void installPaintedItemsAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(paintedItemsFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tavlo
