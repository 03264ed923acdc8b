/*
 * Shows the destinations as a flat list and keeps one of them selected. DestinationModel supplies
 * titles and array positions, and SettingsSidebarDelegate turns these into painted rows. User
 * input arrives in selectionChanged, which records the destination and calls the onSelect
 * callback; select() takes the same route under a flag that silences the callback. Row number,
 * enum value and position in kAllSettingsDestinations are used interchangeably, so the three must
 * stay in the same order.
 */
#include "settings/view/settings_sidebar.h"

#include <QAbstractListModel>
#include <QPainter>

#include "settings/view/settings_destination_icon.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

namespace {

constexpr int kHighlightInset = 8;
constexpr qreal kHighlightRadius = 12;
constexpr int kSidebarIconSide = 22;
constexpr int kIconToTitle = 10;
constexpr int kRowContentInset = 18;
constexpr int kDestinationRole = Qt::UserRole + 1;

class DestinationModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent) const override {
        // Rows exist only under the invalid root index, as a flat list requires.
        return parent.isValid() ? 0 : static_cast<int>(kAllSettingsDestinations.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= rowCount({})) {
            return {};
        }
        const auto destination = kAllSettingsDestinations[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            const auto text = title(destination);
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
        case kDestinationRole:
            // The row doubles as the index into kAllSettingsDestinations that the delegate looks
            // up.
            return index.row();
        default:
            return {};
        }
    }
};

} // namespace

SettingsSidebar::SettingsSidebar(QWidget *parent) : QListView(parent) {
    setObjectName(QStringLiteral("SettingsSidebar"));
    setAccessibleName(QStringLiteral("Settings"));
    // The model must be set before select() runs below, since select() needs the model and its
    // selection model. The view does not own its model or delegate; the parent passed here frees
    // them.
    setModel(new DestinationModel(this));
    setItemDelegate(new SettingsSidebarDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setViewportMargins(0, 8, 0, 8);
    setUniformItemSizes(true);
    setMouseTracking(true);
    // The window's background shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    select(SettingsDestination::general);
}

void SettingsSidebar::select(SettingsDestination destination) {
    const auto row = static_cast<int>(destination);
    const auto index = model()->index(row, 0);
    // Both conditions matter: after a Ctrl-click the row can still be current yet no longer
    // selected, and then it has to be selected again.
    if (selectionModel()->isSelected(index) && currentIndex() == index) {
        return;
    }
    // setCurrentIndex calls selectionChanged synchronously; the flag makes that call stop before
    // it reaches the callback.
    isSynchronizingSelection_ = true;
    current_ = destination;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    isSynchronizingSelection_ = false;
}

QSize SettingsSidebar::sizeHint() const { return {kIdealWidth, QListView::sizeHint().height()}; }

SettingsDestination SettingsSidebar::selectedDestination() const { return current_; }

QRect SettingsSidebar::rowRect(SettingsDestination destination) const {
    return visualRect(model()->index(static_cast<int>(destination), 0));
}

void SettingsSidebar::selectionChanged(const QItemSelection &selected,
                                       const QItemSelection &deselected) {
    // The base class runs first, and even for silent changes, because it repaints the affected
    // rows.
    QListView::selectionChanged(selected, deselected);
    if (isSynchronizingSelection_) {
        return;
    }
    const auto rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        // Empty selection is not allowed: a Ctrl-click on the selected row puts it back.
        select(current_);
        return;
    }
    const auto row = rows.first().row();
    if (row < 0 || row >= static_cast<int>(kAllSettingsDestinations.size())) {
        return;
    }
    // Stored before the callback, so selectedDestination() already gives the new value there. If
    // the callback leads back to select() with the same destination, that call either returns
    // early or runs under the flag, so nothing is reported twice.
    current_ = kAllSettingsDestinations[static_cast<std::size_t>(row)];
    if (onSelect_) {
        onSelect_(current_);
    }
}

void SettingsSidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Takes one pixel off the top and bottom: the 44-pixel item leaves a 42-pixel row, and
    // neighbouring highlights stay 2 pixels apart.
    const QRect row = option.rect.adjusted(0, SettingsSidebar::kRowSpacing / 2, 0, -SettingsSidebar::kRowSpacing / 2);
    const bool dark = isDarkPalette(option.palette);
    if (option.state & QStyle::State_Selected) {
        QColor highlight = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        highlight.setAlphaF(0.08);
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        painter->drawRoundedRect(QRectF(row).adjusted(kHighlightInset, 0, -kHighlightInset, 0),
                                 kHighlightRadius, kHighlightRadius);
    }
    const auto destination =
        kAllSettingsDestinations[static_cast<std::size_t>(index.data(kDestinationRole).toInt())];
    const QRectF icon(row.left() + kRowContentInset,
                      row.center().y() - kSidebarIconSide / 2.0 + 0.5, kSidebarIconSide,
                      kSidebarIconSide);
    paintSettingsDestinationIcon(*painter, icon, destination);
    painter->setPen(primaryTextColor(option.palette));
    painter->setFont(settingsFont(option.font, SettingsTextStyle::body));
    // The icon ends 40 pixels from the row's left edge (18 + 22), so the title starts at 50.
    const QRect text(static_cast<int>(icon.right()) + kIconToTitle, row.top(),
                     row.right() - static_cast<int>(icon.right()) - kIconToTitle, row.height());
    painter->drawText(text, Qt::AlignLeading | Qt::AlignVCenter, index.data().toString());
    painter->restore();
}

QSize SettingsSidebarDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    // The spacing is part of the item's height, 42 + 2 = 44, because the view's own spacing is 0;
    // paint() takes it off again.
    return {160, SettingsSidebar::kRowHeight + SettingsSidebar::kRowSpacing};
}

} // namespace tavlo
