#pragma once

#include <QPainter>
#include <QRectF>

#include "settings/settings_destination.h"

namespace tavlo {

// The square icon of a settings destination: a white symbol on a coloured rounded square, drawn in
// its own colours at any size (22 pixels in the sidebar and the header), with a faint shadow.
// Decorative only: the row's text names the destination. Main thread.
void paintSettingsDestinationIcon(QPainter &painter, const QRectF &rect,
                                  SettingsDestination destination);

} // namespace tavlo
