#include "ui_kit/view/segmented_tabs.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace tavlo {

SegmentedTabs::SegmentedTabs(const QString &label, QWidget *parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)) {
    setAccessibleName(label);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedTabs::setOptions(const std::vector<Option> &options) {
    options_ = options;
    while (segments_.size() > options_.size()) {
        auto *segment = segments_.back();
        segments_.pop_back();
        layout_->removeWidget(segment);
        segment->deleteLater();
    }
    while (segments_.size() < options_.size()) {
        auto *segment = new QPushButton(this);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // Toggled, not clicked: a screen reader's toggle action flips the button without a click.
        connect(segment, &QPushButton::toggled, this,
                [this, segment](bool checked) { segmentToggled(segment, checked); });
        layout_->addWidget(segment);
        segments_.push_back(segment);
    }
    for (std::size_t i = 0; i < options_.size(); ++i) {
        if (segments_[i]->text() != options_[i].title) {
            segments_[i]->setText(options_[i].title);
        }
    }
    applySelection();
}

void SegmentedTabs::setSelection(const std::optional<QString> &id) {
    selection_ = id;
    applySelection();
}

int SegmentedTabs::selectedSegment() const {
    if (!selection_) {
        return -1;
    }
    const auto found = std::find_if(options_.begin(), options_.end(),
                                    [&](const Option &option) { return option.id == *selection_; });
    return found == options_.end() ? -1 : static_cast<int>(found - options_.begin());
}

void SegmentedTabs::applySelection() {
    const auto selected = selectedSegment();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        setChecked(segments_[i], static_cast<int>(i) == selected);
    }
}

void SegmentedTabs::setChecked(QPushButton *segment, bool checked) {
    applying_ = true;
    segment->setChecked(checked);
    applying_ = false;
}

void SegmentedTabs::segmentToggled(QPushButton *segment, bool checked) {
    if (applying_) {
        return;
    }
    if (checked) {
        segmentClicked(segment);
    } else {
        // Select-one: the chosen segment cannot be switched off.
        setChecked(segment, true);
    }
}

void SegmentedTabs::segmentClicked(QPushButton *segment) {
    const auto found = std::find(segments_.begin(), segments_.end(), segment);
    if (found == segments_.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(found - segments_.begin());
    // Select-one: the clicked segment shows checked at once, whatever the owner does next.
    for (auto *other : segments_) {
        setChecked(other, other == segment);
    }
    if (index < options_.size()) {
        Q_EMIT selectionChanged(options_[index].id);
    }
}

} // namespace tavlo
