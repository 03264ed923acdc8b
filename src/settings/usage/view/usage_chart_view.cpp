/*
 * Paints the bars and the caption from the data last given to setData, which also renews the
 * accessible texts and asks for a repaint. Bar geometry comes from barRect alone: painting fills
 * its rectangles and the tooltip lookup stretches them to whole columns, so both agree on where a
 * bar is. The size hint adds up the same vertical parts that painting uses.
 */
#include "settings/usage/view/usage_chart_view.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "settings/usage/usage_formats.h"
#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

namespace {

constexpr qreal kCornerRadius = 1.5;

// Measures the callout font that paintEvent draws with, so the size hint reserves the height the
// caption really takes.
int captionHeight(const QWidget &widget) {
    return QFontMetrics(settingsFont(widget.font(), SettingsTextStyle::callout)).height();
}

} // namespace

UsageChartView::UsageChartView(const InsertionHistory &history, const UsageFormats &formats,
                               QWidget *parent)
    : QWidget(parent), history_(history), formats_(formats) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UsageChartView::setData(UsageChartData data) {
    data_ = std::move(data);
    caption_ = QString::fromStdString(data_.captionText(formats_));
    setAccessibleName(caption_);
    setAccessibleDescription(QString::fromStdString(data_.summary(formats_)));
    update();
}

QSize UsageChartView::sizeHint() const {
    return {200, kTopPadding + static_cast<int>(UsageChartData::kHeight) + kCaptionSpacing +
                     captionHeight(*this)};
}

QSize UsageChartView::minimumSizeHint() const { return {80, sizeHint().height()}; }

QRectF UsageChartView::barRect(std::size_t index) const {
    if (index >= data_.bars.size()) {
        return {};
    }
    const auto count = static_cast<qreal>(data_.bars.size());
    // Bars have one gap fewer than their number. Seven bars in a width of 200 get slots of (200 -
    // 2 * 6) / 7, about 26.9; the bar stops at 14 and is centred with about 6.4 free on each side.
    // With 31 bars in 80 a slot shrinks to about 0.65, and the lower limit of 1 keeps the bar
    // visible.
    const qreal slot = (width() - kBarSpacing * (count - 1)) / count;
    const qreal barWidth = std::min<qreal>(UsageChartData::kWidestBar, std::max<qreal>(slot, 1));
    const qreal left = static_cast<qreal>(index) * (slot + kBarSpacing) + (slot - barWidth) / 2;
    const qreal bottom = kTopPadding + UsageChartData::kHeight;
    const qreal height = data_.barHeight(data_.bars[index].total);
    return {left, bottom - height, barWidth, height};
}

void UsageChartView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    const auto accent = KitColors::accent(*this);
    const auto empty = KitColors::primary(dark, 0.1);
    for (std::size_t index = 0; index < data_.bars.size(); ++index) {
        const auto &bar = data_.bars[index];
        painter.setOpacity(data_.isFuture(bar, history_) ? 0.5 : 1.0);
        QPainterPath path;
        path.addRoundedRect(barRect(index), kCornerRadius, kCornerRadius);
        painter.fillPath(path, bar.total < 1 ? empty : accent);
    }
    // The painter keeps the opacity of the last bar, which may be a faded one, so it is restored
    // before the caption.
    painter.setOpacity(1);
    painter.setFont(settingsFont(font(), SettingsTextStyle::callout));
    painter.setPen(secondaryTextColor(palette()));
    const int top = kTopPadding + static_cast<int>(UsageChartData::kHeight) + kCaptionSpacing;
    painter.drawText(QRect(0, top, width(), captionHeight(*this)),
                     Qt::AlignLeading | Qt::AlignVCenter, caption_);
}

bool UsageChartView::event(QEvent *event) {
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    const auto *help = static_cast<QHelpEvent *>(event);
    for (std::size_t index = 0; index < data_.bars.size(); ++index) {
        // The whole column of a bar answers, not only its painted height.
        auto column = barRect(index);
        column.setTop(0);
        column.setBottom(kTopPadding + UsageChartData::kHeight);
        if (column.contains(help->pos())) {
            const auto text = data_.tooltip(data_.bars[index], history_, formats_);
            if (!text.empty()) {
                QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
                return true;
            }
        }
    }
    // Reached in the gaps between bars, over the caption and for a bar without text. An old
    // tooltip must not linger there, and ignoring the event lets Qt offer it to the parent widget.
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace tavlo
