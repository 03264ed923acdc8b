#pragma once

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/main_queue.h"
#include "ui_kit/tooltip_layout.h"
#include "ui_kit/view/tooltip_view.h"

class QScrollArea;

namespace tavlo {

class SettingsSection;


// The content container of one settings pane: its sections stacked 32 pixels apart inside margins
// of 20 (sides), 10 (top) and 20 (bottom), aligned to the top. It is also the one place where the
// rows' info tooltips are drawn, as an overlay that takes no pointer events, so a bubble floats
// over neighbouring groups unclipped: shown 0.1 s after the pointer enters an icon (on the main
// queue), gone as soon as it leaves, placed by `TooltipLayout` and mirrored for right-to-left.
// The pane does not scroll; `makeScrollingSettingsPane` wraps it. Main thread.
class SettingsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kTooltipDelay = std::chrono::milliseconds{100};
    static constexpr int kSpacing = 32;
    static constexpr int kTooltipMaxWidth = 280;

    explicit SettingsPane(MainQueue &mainQueue, QWidget *parent = nullptr);

    // Sections and other blocks, top to bottom; the space left over stays below the last.
    void addSection(QWidget *section);
    // The bubble on screen, if any.
    [[nodiscard]] TooltipView *tooltip() const { return tooltip_; }

    // Called by a row's info icon.
    void hoverTooltip(QWidget *icon, const QString &text, TooltipPosition position);
    void leaveTooltip(QWidget *icon);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void present();
    void placeTooltip();

    MainQueue &mainQueue_;
    QVBoxLayout *layout_;
    QPointer<QWidget> hoveredIcon_;
    QString hoveredText_;
    TooltipPosition hoveredPosition_ = TooltipPosition::topCenter;
    ScheduledTask presentTask_;
    QPointer<TooltipView> tooltip_;
};

// A vertical scroll area with visible scroll bar and no background of its own around `pane`.
[[nodiscard]] QScrollArea *makeScrollingSettingsPane(SettingsPane *pane, QWidget *parent = nullptr);

} // namespace tavlo
