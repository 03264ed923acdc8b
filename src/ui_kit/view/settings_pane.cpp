/*
 * Stacks a pane's sections and runs the one tooltip bubble that its icons share. Entering an icon
 * stores it with its text and position and schedules present(), which creates or refills the
 * bubble and has placeTooltip() set its geometry. Leaving that icon cancels the task and removes
 * the bubble. A resize places it again.
 */
#include "ui_kit/view/settings_pane.h"

#include <QScrollArea>
#include <QScrollBar>

#include "ui_kit/view/settings_section.h"
#include "ui_kit/view/tooltip_view.h"

namespace tavlo {

SettingsPane::SettingsPane(MainQueue &mainQueue, QWidget *parent)
    : QWidget(parent), mainQueue_(mainQueue), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(20, 10, 20, 20);
    layout_->setSpacing(kSpacing);
    layout_->addStretch(1);
}

void SettingsPane::addSection(QWidget *section) {
    // The constructor's stretch must stay last. With two sections count() is 3, so the new one
    // goes in at index 2 and the stretch moves to 3.
    layout_->insertWidget(layout_->count() - 1, section);
}

void SettingsPane::hoverTooltip(QWidget *icon, const QString &text, TooltipPosition position) {
    hoveredIcon_ = icon;
    hoveredText_ = text;
    hoveredPosition_ = position;
    // A pointer that only crosses the icon never shows the bubble.
    presentTask_ = mainQueue_.postAfter(kTooltipDelay, [this] { present(); });
}

void SettingsPane::leaveTooltip(QWidget *icon) {
    // When the pointer has already entered another icon, a late leave from the old one must not
    // take down the new icon's bubble.
    if (hoveredIcon_ != icon) {
        return;
    }
    hoveredIcon_ = nullptr;
    presentTask_.cancel();
    if (tooltip_) {
        tooltip_->hide();
        // The QPointer becomes null once the deletion has run, and the next present() then makes a
        // new bubble.
        tooltip_->deleteLater();
    }
}

void SettingsPane::present() {
    presentTask_ = ScheduledTask{};
    // The QPointer is also null if the icon was destroyed during the delay.
    if (!hoveredIcon_) {
        return;
    }
    if (!tooltip_) {
        tooltip_ = new TooltipView(hoveredText_, TooltipSize::normal, kTooltipMaxWidth, this);
    } else {
        // A bubble can still be up from another icon whose leave was ignored; it is reused with
        // the new text.
        tooltip_->setText(hoveredText_);
    }
    placeTooltip();
    tooltip_->show();
    // Sections added after the bubble was created would otherwise be stacked above it.
    tooltip_->raise();
}

void SettingsPane::placeTooltip() {
    if (!tooltip_ || !hoveredIcon_) {
        return;
    }
    // Everything handed to the placement is in the pane's coordinates, so the icon must be a
    // descendant of the pane.
    const QRect icon(hoveredIcon_->mapTo(this, QPoint(0, 0)), hoveredIcon_->size());
    const auto size = tooltip_->sizeHint();
    const auto placed = TooltipLayout::place(
        {static_cast<double>(icon.x()), static_cast<double>(icon.y()),
         static_cast<double>(icon.width()), static_cast<double>(icon.height())},
        size.width(), size.height(), width(), height(), hoveredPosition_,
        layoutDirection() == Qt::RightToLeft ? LayoutDirection::rightToLeft
                                             : LayoutDirection::leftToRight);
    // The cast drops fractions, so 12.7 becomes 12.
    tooltip_->setGeometry(static_cast<int>(placed.x), static_cast<int>(placed.y), size.width(),
                          size.height());
}

void SettingsPane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeTooltip();
}

QScrollArea *makeScrollingSettingsPane(SettingsPane *pane, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The pane follows the viewport's width, so texts wrap instead of needing a horizontal scroll
    // bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A slim grey scroller that reads on the light and the dark background alike; Fusion's own
    // groove and arrows stay light in a dark window.
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.55); border-radius: 3px;"
        " min-height: 28px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // The settings background shows through.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // From here the scroll area owns the pane.
    scroll->setWidget(pane);
    // setWidget() turns the content's background filling on.
    pane->setAutoFillBackground(false);
    return scroll;
}

} // namespace tavlo
