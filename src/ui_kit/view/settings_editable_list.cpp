/*
 * Shows rows in a QListWidget with an add and remove bar below, an empty label and an optional
 * file drop. rows_ and selection_ are the state, and rebuild() recreates the list items from them,
 * so a setter stores its value and then rebuilds. A selection made by the user travels the other
 * way, through listSelectionDidChange into selection_ and out as selectionChanged. visible_ maps
 * list positions to indices in rows_, and rebuilding_ keeps the list's own signals from being
 * taken for user input during a rebuild.
 */
#include "ui_kit/view/settings_editable_list.h"

#include <cmath>

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui_kit/view/click_outside_detector.h"
#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/kit_divider.h"

namespace tavlo {

namespace {

// The row that holds "Show all" / "Show less" is never selected.
constexpr int kShowAllRole = Qt::UserRole + 1;
constexpr int kIDRole = Qt::UserRole;

} // namespace

ListBarButton::ListBarButton(Symbol symbol, const QString &label, const QString &help,
                             QWidget *parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setAccessibleName(label);
    setToolTip(help);
    setFixedSize(24, 24);
    // Reachable with the Tab key, while a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void ListBarButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    painter.setOpacity(isEnabled() ? 1 : 0.4);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::primary(dark, 0.1));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    painter.setPen(QPen(isDown() ? KitColors::primary(dark, 0.88) : KitColors::secondaryText(dark),
                        1.6, Qt::SolidLine, Qt::RoundCap));
    const auto centre = QRectF(rect()).center();
    // In the button of 24 by 24 the centre is at 12, so the strokes run from 7 to 17 before their
    // round caps.
    constexpr qreal arm = 5;
    painter.drawLine(QPointF(centre.x() - arm, centre.y()), QPointF(centre.x() + arm, centre.y()));
    if (symbol_ == Symbol::plus) {
        painter.drawLine(QPointF(centre.x(), centre.y() - arm),
                         QPointF(centre.x(), centre.y() + arm));
    }
}

// The argument is moved into configuration_, and the child widgets read their labels from that
// member. It must therefore stay declared ahead of them in the class, since members are
// initialised in the order of declaration.
SettingsEditableList::SettingsEditableList(Configuration configuration, QWidget *parent)
    : QWidget(parent), configuration_(std::move(configuration)), list_(new QListWidget),
      empty_(new QLabel(configuration_.emptyLabel)), count_(new QLabel),
      addButton_(new ListBarButton(ListBarButton::Symbol::plus, configuration_.addLabel,
                                   configuration_.addHelp)),
      removeButton_(new ListBarButton(ListBarButton::Symbol::minus, configuration_.removeLabel,
                                      configuration_.removeLabel)),
      addPopover_(new QFrame(this, Qt::Popup)), outside_(new ClickOutsideDetector(this)) {
    const auto &metrics = configuration_.metrics;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new KitDivider);

    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setFrameShape(QFrame::NoFrame);
    // No scroll bars: rebuild() gives the list a fixed height computed from the number of visible
    // rows.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAccessibleName(configuration_.listLabel);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    const auto inset = static_cast<int>(metrics.listInset - metrics.trimmedInset);
    list_->setSpacing(0);
    list_->setContentsMargins(0, inset, 0, inset);
    // The list draws no background of its own; only the base is overridden, so rows keep the
    // window's text colours.
    QPalette clear;
    clear.setColor(QPalette::Base, Qt::transparent);
    list_->setPalette(clear);
    layout->addWidget(list_);

    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    const auto contentInset = static_cast<int>(metrics.contentInset);
    empty_->setContentsMargins(contentInset, 14, contentInset, 14);
    layout->addWidget(empty_);
    layout->addWidget(new KitDivider);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("listBar"));
    auto *barLayout = new QHBoxLayout(bar);
    // The offsets line the bar up with the texts above. With a content inset of 16 the left margin
    // is 8, and the plus sign, drawn 7 in from its button's edge, starts at 15. On the right, 12
    // here and the 4 of the count label's own margin add up to 16.
    barLayout->setContentsMargins(contentInset - 8, 4, contentInset - 4, 4);
    barLayout->setSpacing(0);
    barLayout->addWidget(addButton_);
    barLayout->addWidget(removeButton_);
    barLayout->addStretch(1);
    QFont caption = count_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    count_->setFont(caption);
    count_->setForegroundRole(QPalette::PlaceholderText);
    count_->setContentsMargins(0, 0, 4, 0);
    barLayout->addWidget(count_);
    layout->addWidget(bar);

    auto *popoverLayout = new QVBoxLayout(addPopover_);
    popoverLayout->setContentsMargins(0, 0, 0, 0);
    addPopover_->hide();
    addPopover_->installEventFilter(this);

    outside_->setOnClickOutside([this]() {
        // Without this check a click outside would rebuild the list and emit selectionChanged even
        // with nothing selected.
        if (!selection_.empty()) {
            writeSelection({});
        }
    });
    connect(addButton_, &QAbstractButton::clicked, this, [this]() { onAdd_(); });
    connect(removeButton_, &QAbstractButton::clicked, this, [this]() { onRemove_(); });
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this]() { listSelectionDidChange(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // The action receives the whole selection, not just the row under the pointer. The "Show
        // all" row has no ID and is left out.
        if (primaryAction_ && !item->data(kShowAllRole).toBool()) {
            primaryAction_(selection_);
        }
    });
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int end, const QModelIndex &, int row) {
                if (!moveRows_ || rebuilding_) {
                    return;
                }
                // Both start and end belong to the moved block, and visible_ turns their list
                // positions into indices in rows_. The target follows Qt's convention: the
                // position to insert before, counted before the move, so dragging the first row
                // below the third reports start 0, end 0 and row 3. rows_ itself is not reordered
                // here; the callback is just told of the move.
                std::vector<std::size_t> sources;
                for (int index = start; index <= end; ++index) {
                    sources.push_back(visible_.at(static_cast<std::size_t>(index)));
                }
                moveRows_(sources, static_cast<std::size_t>(row));
            });
    setAcceptDrops(true);
    rebuild();
}

SettingsEditableList::~SettingsEditableList() = default;

void SettingsEditableList::setRows(std::vector<Row> rows) {
    rows_ = std::move(rows);
    rebuild();
}

void SettingsEditableList::setCountLabel(const QString &text) { count_->setText(text); }

void SettingsEditableList::setSelection(const std::set<QString> &selection) {
    // Unlike writeSelection, this emits no signal. An owner that answers selectionChanged by
    // passing the same set back ends here, without a rebuild in the middle of the list's own
    // signal.
    if (selection == selection_) {
        return;
    }
    selection_ = selection;
    rebuild();
}

void SettingsEditableList::setMoveRows(
    std::function<void(const std::vector<std::size_t> &, std::size_t)> move) {
    moveRows_ = std::move(move);
    // Whether rows can be dragged depends on this callback being set, and rebuild() is where the
    // drag mode is applied.
    rebuild();
}

void SettingsEditableList::setAddDisabled(bool disabled) { addButton_->setEnabled(!disabled); }

void SettingsEditableList::setAddPopover(QWidget *content) {
    addPopover_->layout()->addWidget(content);
}

void SettingsEditableList::setAddPopoverPresented(bool presented) {
    if (!presented) {
        addPopover_->hide();
        return;
    }
    // The size has to be settled before the move, because the position uses the width: a popover
    // 200 wide starts 100 to the left of the button's centre, 4 below its lower edge.
    addPopover_->adjustSize();
    const auto below =
        addButton_->mapToGlobal(QPoint(addButton_->width() / 2, addButton_->height()));
    addPopover_->move(below.x() - addPopover_->width() / 2, below.y() + 4);
    addPopover_->show();
}

// Asks the window itself, because a Qt::Popup closes on a click outside it without passing through
// setAddPopoverPresented.
bool SettingsEditableList::isAddPopoverPresented() const { return addPopover_->isVisible(); }

// Null while the list has no "Show all" or "Show less" row. A rebuild replaces the button, so the
// pointer should not be kept.
QPushButton *SettingsEditableList::showAllButton() const { return showAll_; }

QStringList SettingsEditableList::visibleRowIDs() const {
    QStringList ids;
    for (const auto index : visible_) {
        ids << rows_[index].id;
    }
    return ids;
}

bool SettingsEditableList::allowsReordering() const {
    return SettingsEditableListLayout::allowsReordering(static_cast<bool>(moveRows_),
                                                        visible_.size(), rows_.size());
}

void SettingsEditableList::rebuild() {
    // Clearing the list and selecting items below both fire itemSelectionChanged. Without the
    // flag, listSelectionDidChange would replace selection_ with the half-built state of the list
    // while this loop still reads it.
    rebuilding_ = true;
    const auto &metrics = configuration_.metrics;
    visible_ = SettingsEditableListLayout::visibleRows(
        rows_.size(), configuration_.showsEveryRow, isExpanded_,
        [this](std::size_t index) { return selection_.contains(rows_[index].id); });
    const bool showAll = SettingsEditableListLayout::hasShowAllRow(
        rows_.size(), visible_.size(), configuration_.showsEveryRow, isExpanded_);
    list_->clear();
    const auto rowHeight = static_cast<int>(metrics.rowHeight);
    for (const auto index : visible_) {
        auto *item = new QListWidgetItem(list_);
        item->setData(kIDRole, rows_[index].id);
        item->setSizeHint(QSize(0, rowHeight));
        item->setData(Qt::AccessibleTextRole, rows_[index].accessibleName);
        if (!rows_[index].accessibleDescription.isEmpty()) {
            item->setData(Qt::AccessibleDescriptionRole, rows_[index].accessibleDescription);
        }
        // The row supplies a factory instead of a widget because the list takes ownership of the
        // view and clear() disposes of it, so the next rebuild needs a new one.
        if (rows_[index].makeView) {
            list_->setItemWidget(item, rows_[index].makeView());
        }
        item->setSelected(selection_.contains(rows_[index].id));
    }
    if (showAll) {
        auto *item = new QListWidgetItem(list_);
        item->setData(kShowAllRole, true);
        // Enabled but neither selectable nor draggable, so the button works while the row stays
        // out of selections and moves.
        item->setFlags(Qt::ItemIsEnabled);
        item->setSizeHint(QSize(0, rowHeight));
        auto *button =
            new QPushButton(isExpanded_ ? QStringLiteral("Show less") : QStringLiteral("Show all"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; "
                                             "padding-left: 12px; color: palette(highlight); }"));
        connect(button, &QPushButton::clicked, this, [this]() {
            isExpanded_ = !isExpanded_;
            // Not from inside the button's own click: the rebuild deletes it.
            QTimer::singleShot(0, this, [this]() { rebuild(); });
        });
        list_->setItemWidget(item, button);
        showAll_ = button;
    } else {
        showAll_.clear();
    }
    // Must follow the update of visible_, since the answer compares the number of visible rows
    // with the total.
    const bool reorder = allowsReordering();
    list_->setDragEnabled(reorder);
    list_->setDragDropMode(reorder ? QAbstractItemView::InternalMove
                                   : QAbstractItemView::NoDragDrop);
    list_->setDefaultDropAction(Qt::MoveAction);

    const bool isEmpty = rows_.empty();
    list_->setVisible(!isEmpty);
    empty_->setVisible(isEmpty);
    count_->setVisible(!isEmpty);
    const auto height = SettingsEditableListLayout::listHeight(visible_.size(), showAll, metrics,
                                                               configuration_.minHeight);
    list_->setFixedHeight(static_cast<int>(std::lround(height)));
    // With no rows the label stands in for the hidden list, so it takes over the configured
    // minimum height and the control does not collapse.
    if (isEmpty && configuration_.minHeight) {
        empty_->setMinimumHeight(static_cast<int>(std::lround(*configuration_.minHeight)));
    }
    removeButton_->setEnabled(!selection_.empty());
    rebuilding_ = false;
}

void SettingsEditableList::listSelectionDidChange() {
    if (rebuilding_) {
        return;
    }
    std::set<QString> selection;
    // The IDs are collected anew from the list, so selection_ does not depend on item pointers,
    // which a rebuild makes invalid.
    for (auto *item : list_->selectedItems()) {
        if (!item->data(kShowAllRole).toBool()) {
            selection.insert(item->data(kIDRole).toString());
        }
    }
    if (selection == selection_) {
        return;
    }
    selection_ = std::move(selection);
    removeButton_->setEnabled(!selection_.empty());
    if (!selection_.empty()) {
        list_->setFocus(Qt::OtherFocusReason);
    }
    // Emitted after selection_ and the remove button are up to date, so a listener that calls back
    // into the control meets the new state.
    Q_EMIT selectionChanged(selection_);
    // A selected row beyond the first six may leave the collapsed list now.
    const auto visible = SettingsEditableListLayout::visibleRows(
        rows_.size(), configuration_.showsEveryRow, isExpanded_,
        [this](std::size_t index) { return selection_.contains(rows_[index].id); });
    // The rebuild waits for the event loop because it deletes items while the list is still
    // reporting this very change. rebuildPending_ folds several quick changes into one rebuild,
    // which uses the selection as it stands by then.
    if (visible != visible_ && !rebuildPending_) {
        rebuildPending_ = true;
        QTimer::singleShot(0, this, [this]() {
            rebuildPending_ = false;
            rebuild();
        });
    }
}

// For changes the control makes itself. The list is rebuilt first, so listeners of the signal find
// the new selection already shown.
void SettingsEditableList::writeSelection(std::set<QString> selection) {
    selection_ = std::move(selection);
    rebuild();
    Q_EMIT selectionChanged(selection_);
}

void SettingsEditableList::resizeEvent(QResizeEvent *event) {
    // The detector covers the whole control but lies beneath its siblings, so the list and the
    // buttons receive their clicks first.
    outside_->setGeometry(rect());
    outside_->lower();
    QWidget::resizeEvent(event);
}

void SettingsEditableList::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const bool dark = KitColors::isDark(*this);
    // Found by the object name given in the constructor; the two must match or the bar loses its
    // tint.
    if (auto *bar = findChild<QWidget *>(QStringLiteral("listBar"))) {
        painter.fillRect(bar->geometry(), KitColors::primary(dark, 0.025));
    }
    if (isDropTargeted_) {
        QColor fill = KitColors::accent(*this);
        fill.setAlphaF(0.06F);
        painter.fillRect(rect(), fill);
        painter.setPen(QPen(KitColors::accent(*this), 2));
        // The pen is 2 wide, so an inset of 1 keeps the whole frame inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// Returns the local files the control would take, and an empty list if no drop is configured.
// Without an accepts function each local file passes. A mixed drag is not refused as a whole: with
// two suitable files and a web address, the two files are returned.
QStringList SettingsEditableList::acceptableFiles(const QMimeData *data) const {
    QStringList files;
    if (!fileDrop_ || !data || !data->hasUrls()) {
        return files;
    }
    for (const auto &url : data->urls()) {
        if (url.isLocalFile() && (!fileDrop_->accepts || fileDrop_->accepts(url.toLocalFile()))) {
            files << url.toLocalFile();
        }
    }
    return files;
}

void SettingsEditableList::setDropTargeted(bool targeted) {
    if (isDropTargeted_ != targeted) {
        isDropTargeted_ = targeted;
        update();
    }
}

void SettingsEditableList::dragEnterEvent(QDragEnterEvent *event) {
    if (acceptableFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Offers a copy, so the program the files come from does not treat the drop as a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTargeted(true);
}

// The files are not checked again here, because Qt sends move events to a widget that has accepted
// the enter event.
void SettingsEditableList::dragMoveEvent(QDragMoveEvent *event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SettingsEditableList::dragLeaveEvent(QDragLeaveEvent *event) {
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void SettingsEditableList::dropEvent(QDropEvent *event) {
    // A drop ends the drag without a leave event, so the highlight has to be cleared here, also
    // when the files are then refused.
    setDropTargeted(false);
    const auto files = acceptableFiles(event->mimeData());
    if (!fileDrop_ || files.isEmpty()) {
        event->ignore();
        return;
    }
    fileDrop_->perform(files);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace tavlo
