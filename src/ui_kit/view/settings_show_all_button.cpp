/*
 * Draws a push button as bare text and keeps its flag, caption and `expandedChanged` signal in
 * step. Clicks and calls from the owner both pass through `setExpanded`, so the signal fires for
 * either.
 */
#include "ui_kit/view/settings_show_all_button.h"

#include <QPainter>

#include "ui_kit/view/settings_style.h"

namespace tavlo {

SettingsShowAllButton::SettingsShowAllButton(QWidget *parent)
    : QPushButton(QStringLiteral("Show all"), parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(settingsFont(font(), SettingsTextStyle::body));
    connect(this, &QPushButton::clicked, this, [this] { setExpanded(!expanded_); });
}

void SettingsShowAllButton::setExpanded(bool expanded) {
    // A repeated value emits nothing, so a listener may set the same state back without starting a
    // loop.
    if (expanded_ == expanded) {
        return;
    }
    expanded_ = expanded;
    setText(expanded_ ? QStringLiteral("Show less") : QStringLiteral("Show all"));
    Q_EMIT expandedChanged(expanded_);
}

void SettingsShowAllButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(accentColor(palette()));
    painter.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, text());
}

} // namespace tavlo
