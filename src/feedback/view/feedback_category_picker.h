#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "feedback/feedback_category.h"

class QPushButton;

namespace tavlo {

// The "Category" segmented control: one segment per category, Bug, Idea, Something else, sharing
// the row's width; none chosen at first. Main thread.
class FeedbackCategoryPicker : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackCategoryPicker(QWidget *parent = nullptr);
    void setCategory(std::optional<FeedbackCategory> category);
    [[nodiscard]] QPushButton *segment(FeedbackCategory category) const;
    [[nodiscard]] QSize sizeHint() const override { return {400, 28}; }

Q_SIGNALS:
    void categoryChosen(FeedbackCategory category);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<QPushButton *> segments_;
    std::optional<FeedbackCategory> category_;
    // Set while the segments are brought in line with the category, whose toggles are not choices.
    bool updating_ = false;
};

} // namespace tavlo
