#include "settings/usage/view/usage_row_list_view.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

UsageRowListView::UsageRowListView(std::size_t itemCount, RowFactory makeRow, QWidget *parent)
    : QWidget(parent), itemCount_(itemCount), makeRow_(std::move(makeRow)),
      rows_(new QVBoxLayout) {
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
    showMore_ = new QPushButton(tr("Show more"), moreRow_);
    showMore_->setFlat(true);
    showMore_->setCursor(Qt::PointingHandCursor);
    showMore_->setFont(settingsFont(font(), SettingsTextStyle::callout));
    showMore_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; "
                                            "padding: 10px 16px; color: palette(highlight); }"));
    moreLayout->addWidget(showMore_);
    layout->addWidget(moreRow_);
    connect(showMore_, &QPushButton::clicked, this, [this] { showMore(); });
    addRows();
}

void UsageRowListView::showMore() {
    state_.showMore();
    addRows();
}

void UsageRowListView::addRows() {
    const auto target = state_.visibleCount(itemCount_);
    for (; shown_ < target; ++shown_) {
        if (shown_ > 0) {
            rows_->addWidget(makeSettingsDivider(this));
        }
        auto *row = makeRow_(shown_, this);
        row->setFixedHeight(static_cast<int>(UsageRowListState::kRowHeight));
        rows_->addWidget(row);
    }
    if (!state_.showsMoreButton(itemCount_) && moreRow_ != nullptr) {
        moreRow_->deleteLater();
        moreRow_->hide();
        moreRow_ = nullptr;
        showMore_ = nullptr;
    }
}

} // namespace tavlo
