#pragma once

#include <functional>

#include <QAbstractButton>
#include <QWidget>

#include "settings/usage/usage_row_list.h"

class QVBoxLayout;

namespace tavlo {

// "Show more": a text button in the accent colour, as wide as the list, its text at the leading
// edge. Main thread.
class UsageShowMoreButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    explicit UsageShowMoreButton(QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A usage list: five rows at first, each 52 high with a divider between two, and "Show more" under
// them while rows are left, which adds five. Rows are built only when shown. Main thread.
class UsageRowListView : public QWidget {
    Q_OBJECT
public:
    // Builds the row at a 0-based position.
    using RowFactory = std::function<QWidget *(std::size_t position, QWidget *parent)>;

    UsageRowListView(std::size_t itemCount, RowFactory makeRow, QWidget *parent = nullptr);

    [[nodiscard]] std::size_t shownRowCount() const { return shown_; }
    // Null once every row shows.
    [[nodiscard]] UsageShowMoreButton *showMoreButton() const { return showMore_; }
    void showMore();

private:
    void addRows();

    std::size_t itemCount_;
    RowFactory makeRow_;
    UsageRowListState state_;
    std::size_t shown_ = 0;
    QVBoxLayout *rows_;
    QWidget *moreRow_ = nullptr;
    UsageShowMoreButton *showMore_ = nullptr;
};

} // namespace tavlo
