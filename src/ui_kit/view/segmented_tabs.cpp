#include "ui_kit/view/segmented_tabs.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

constexpr int kTrackInset = 2;
constexpr qreal kTrackRadius = 7;
constexpr qreal kSegmentRadius = 5;

QPainterPath rounded(const QRectF &rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

SegmentedTabs::SegmentedTabs(const QString &label, QWidget *parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)) {
    setAccessibleName(label);
    layout_->setContentsMargins(kTrackInset, kTrackInset, kTrackInset, kTrackInset);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The segments draw only their titles; the track and the chosen segment are painted here, in
    // colours of the window's appearance, so the choice shows in light and dark alike.
}

void SegmentedTabs::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(KitColors::primary(dark, dark ? 0.14 : 0.12), 1));
    painter.setBrush(KitColors::primary(dark, dark ? 0.08 : 0.06));
    painter.drawPath(rounded(track, kTrackRadius));
    for (auto *segment : segments_) {
        if (!segment->isChecked()) {
            continue;
        }
        const QRectF face = QRectF(segment->geometry());
        // Light: a white face lifted by a hairline; dark: a clearly lighter grey face.
        painter.setPen(QPen(KitColors::primary(dark, dark ? 0.10 : 0.16), 1));
        painter.setBrush(dark ? QColor(255, 255, 255, 64) : QColor(Qt::white));
        painter.drawPath(rounded(face.adjusted(0.5, 0.5, -0.5, -0.5), kSegmentRadius));
    }
    for (auto *segment : segments_) {
        if (segment->hasFocus()) {
            painter.setPen(QPen(KitColors::accent(*this), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(
                rounded(QRectF(segment->geometry()).adjusted(1, 1, -1, -1), kSegmentRadius));
        }
    }
}

void SegmentedTabs::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) {
        styleSegments();
    }
    QWidget::changeEvent(event);
}

// A style sheet on the tabs themselves would fix their palette at its first polish and miss the
// window's later theme changes, so each segment gets one with the current text colour instead.
void SegmentedTabs::styleSegments() {
    const auto text = palette().color(QPalette::WindowText).name(QColor::HexArgb);
    const auto sheet = QStringLiteral("QPushButton { border: none; background: transparent; "
                                      "padding: 4px 14px; color: %1; }")
                           .arg(text);
    for (auto *segment : segments_) {
        if (segment->styleSheet() != sheet) {
            segment->setStyleSheet(sheet);
        }
    }
    update();
}

bool SegmentedTabs::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        update();
    }
    return QWidget::eventFilter(watched, event);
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
        segment->installEventFilter(this);
        segment->setFlat(true);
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
    styleSegments();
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
    update();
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
