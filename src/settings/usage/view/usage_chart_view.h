#pragma once

#include <QWidget>

#include "settings/usage/usage_chart_data.h"

namespace tavlo {

class InsertionHistory;
class UsageFormats;

// The small bar chart beside the usage figures, painted: bars bottom-aligned in equal slots (at
// most 14 wide), empty days as a faint tick, days still to come faded, the caption below. Each bar
// that is not in the future has a tooltip with its date and count; assistive technologies read the
// caption as the name and the summary as the description. Main thread.
class UsageChartView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarSpacing = 2;
    static constexpr int kTopPadding = 4;
    static constexpr int kCaptionSpacing = 6;

    UsageChartView(const InsertionHistory &history, const UsageFormats &formats,
                   QWidget *parent = nullptr);

    void setData(UsageChartData data);
    [[nodiscard]] const UsageChartData &data() const { return data_; }
    // The bar's rectangle in this widget's coordinates.
    [[nodiscard]] QRectF barRect(std::size_t index) const;
    [[nodiscard]] QString caption() const { return caption_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    const InsertionHistory &history_;
    const UsageFormats &formats_;
    UsageChartData data_;
    QString caption_;
};

} // namespace tavlo
