#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

#include "settings/settings_destination.h"

namespace tavlo {

// The list of panes in the settings window's sidebar: one 42-pixel row per destination, icon and
// title, the selection drawn as a soft rounded highlight (black or white at 8 %) inset 8 pixels.
// Exactly one row is selected. It keeps its selection and the window's in step both ways without
// echo: `select` never reports back; a click or an arrow key reports the new destination once.
// Accessible as "Settings" with the object name "SettingsSidebar". Main thread.
class SettingsSidebar : public QListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 42;
    static constexpr int kRowSpacing = 2;
    static constexpr int kIdealWidth = 210;

    explicit SettingsSidebar(QWidget *parent = nullptr);

    void setOnSelect(std::function<void(SettingsDestination)> onSelect) {
        onSelect_ = std::move(onSelect);
    }
    // Aligns the highlighted row with the window's selection; a no-op when it already is.
    void select(SettingsDestination destination);
    [[nodiscard]] SettingsDestination selectedDestination() const;
    // The row's rectangle in the viewport, for tests that click it.
    [[nodiscard]] QRect rowRect(SettingsDestination destination) const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    std::function<void(SettingsDestination)> onSelect_;
    bool isSynchronizingSelection_ = false;
    SettingsDestination current_ = SettingsDestination::general;
};

// Paints a sidebar row: icon, title, and the highlight when selected.
class SettingsSidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const override;
};

} // namespace tavlo
