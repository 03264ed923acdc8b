/*
 * Shows a list in steps and asks the factory for a row widget only when that row comes into view.
 * The constructor sets up the row layout and the button row before the first addRows, which fills
 * the one and may remove the other. Each click raises the limit in the state and runs addRows
 * again, which goes on after the rows already present.
 */
#include "settings/usage/view/usage_row_list_view.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

UsageShowMoreButton::UsageShowMoreButton(QWidget *parent) : QAbstractButton(parent) {
    setText(tr("Show more"));
    setCursor(Qt::PointingHandCursor);
    setFont(settingsFont(font(), SettingsTextStyle::callout));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize UsageShowMoreButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * kPadding, metrics.height() + 20};
}

void UsageShowMoreButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(palette().color(isDown() ? QPalette::Text : QPalette::Highlight));
    painter.drawText(rect().adjusted(kPadding, 0, -kPadding, 0),
                     Qt::AlignLeading | Qt::AlignVCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // drawRect with a pen 1 wide paints one pixel beyond the right and bottom edges, so 3
        // there matches 2 at the left and top.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

UsageRowListView::UsageRowListView(std::size_t itemCount, RowFactory makeRow, QWidget *parent)
    : QWidget(parent), itemCount_(itemCount), makeRow_(std::move(makeRow)), rows_(new QVBoxLayout) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    layout->addLayout(rows_);

    moreRow_ = new QWidget(this);
    auto *moreLayout = new QVBoxLayout(moreRow_);
    moreLayout->setContentsMargins(0, 0, 0, 0);
    moreLayout->setSpacing(0);
    moreLayout->addWidget(makeSettingsDivider(moreRow_));
    showMore_ = new UsageShowMoreButton(moreRow_);
    moreLayout->addWidget(showMore_);
    layout->addWidget(moreRow_);
    connect(showMore_, &QAbstractButton::clicked, this, [this] { showMore(); });
    addRows();
}

void UsageRowListView::showMore() {
    state_.showMore();
    addRows();
}

void UsageRowListView::addRows() {
    const auto target = state_.visibleCount(itemCount_);
    // shown_ lives on between calls, so existing rows stay: 12 items arrive as positions 0 to 4, 5
    // to 9, then 10 and 11.
    for (; shown_ < target; ++shown_) {
        if (shown_ > 0) {
            rows_->addWidget(makeSettingsDivider(this));
        }
        auto *row = makeRow_(shown_, this);
        row->setFixedHeight(static_cast<int>(UsageRowListState::kRowHeight));
        rows_->addWidget(row);
    }
    // This can run inside the button's own clicked signal, so the deletion is deferred; hiding
    // takes the row out of view at once. The cleared pointers prevent a second removal.
    if (!state_.showsMoreButton(itemCount_) && moreRow_ != nullptr) {
        moreRow_->deleteLater();
        moreRow_->hide();
        moreRow_ = nullptr;
        showMore_ = nullptr;
    }
}

} // namespace tavlo
