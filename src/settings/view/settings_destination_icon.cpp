/*
 * Draws an icon in three layers: shadow, gradient face and white symbol.
 * paintSettingsDestinationIcon takes one scale from the rectangle's width, paints shadow and face
 * in the caller's coordinates, then moves and scales the painter so that paintSymbol can work in
 * fixed grid units. Colours and symbol come from two separate switches on the destination, so a
 * new destination needs a case in both.
 */
#include "settings/view/settings_destination_icon.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tavlo {

namespace {

struct IconColors {
    QColor top;
    QColor bottom;
};

IconColors colorsOf(SettingsDestination destination) {
    switch (destination) {
    case SettingsDestination::general:
        return {QColor(152, 158, 168), QColor(108, 114, 124)};
    case SettingsDestination::search:
        return {QColor(64, 156, 255), QColor(20, 106, 230)};
    case SettingsDestination::appearance:
        return {QColor(150, 110, 250), QColor(104, 64, 214)};
    case SettingsDestination::exclusions:
        return {QColor(255, 104, 96), QColor(226, 52, 48)};
    case SettingsDestination::usage:
        return {QColor(76, 214, 112), QColor(34, 168, 72)};
    case SettingsDestination::about:
        return {QColor(98, 190, 250), QColor(40, 140, 220)};
    }
    // Reached only by a value that matches no case; it gets the same greys as general.
    return {QColor(152, 158, 168), QColor(108, 114, 124)};
}

// The symbols are drawn on a 22-unit grid and scaled to the icon.
void paintSymbol(QPainter &painter, SettingsDestination destination) {
    const QColor white(255, 255, 255);
    QPen pen(white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (destination) {
    case SettingsDestination::general: {
        QPainterPath gear;
        constexpr int kTeeth = 8;
        for (int tooth = 0; tooth < kTeeth; ++tooth) {
            const double angle = tooth * 2 * std::numbers::pi / kTeeth;
            QPainterPath bar;
            // The tooth is modelled around the origin, pointing up. Its inner end at 3.2 units
            // lies inside the 5.2-unit body, so the two overlap without a gap.
            bar.addRoundedRect(QRectF(-1.6, -7.2, 3.2, 4), 0.8, 0.8);
            QTransform turn;
            // The later call acts on the points first: each tooth turns about the origin, then
            // moves to the grid's centre.
            turn.translate(11, 11);
            turn.rotateRadians(angle);
            gear.addPath(turn.map(bar));
        }
        gear.addEllipse(QPointF(11, 11), 5.2, 5.2);
        QPainterPath hole;
        hole.addEllipse(QPointF(11, 11), 2.1, 2.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(white);
        // Teeth and body overlap, and the path's default odd-even fill would leave those overlaps
        // empty; simplified() merges them before the hole is cut.
        painter.drawPath(gear.simplified().subtracted(hole));
        break;
    }
    case SettingsDestination::search:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(9.8, 9.8), 4.4, 4.4);
        pen.setWidthF(2.2);
        painter.setPen(pen);
        painter.drawLine(QPointF(13.2, 13.2), QPointF(16.4, 16.4));
        break;
    case SettingsDestination::appearance: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(11, 11), 6, 6);
        QPainterPath half;
        half.moveTo(11, 5);
        // Starts at the top of the circle and sweeps 180 degrees counter-clockwise, so the left
        // half is filled.
        half.arcTo(QRectF(5, 5, 12, 12), 90, 180);
        half.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(white);
        painter.drawPath(half);
        break;
    }
    case SettingsDestination::exclusions:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(11, 11), 6, 6);
        // The ends lie about 5.9 units from the centre, so the slash meets the 6-unit ring.
        painter.drawLine(QPointF(6.8, 15.2), QPointF(15.2, 6.8));
        break;
    case SettingsDestination::usage:
        painter.setPen(Qt::NoPen);
        painter.setBrush(white);
        // All three bars end at y = 17, which gives them a common baseline.
        painter.drawRoundedRect(QRectF(5, 11, 3, 6), 1, 1);
        painter.drawRoundedRect(QRectF(9.5, 6, 3, 11), 1, 1);
        painter.drawRoundedRect(QRectF(14, 8.5, 3, 8.5), 1, 1);
        break;
    case SettingsDestination::about:
        painter.setPen(Qt::NoPen);
        painter.setBrush(white);
        painter.drawEllipse(QPointF(11, 6.6), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(9.7, 9.2, 2.6, 7.6), 1.2, 1.2);
        break;
    }
}

} // namespace

void paintSettingsDestinationIcon(QPainter &painter, const QRectF &rect,
                                  SettingsDestination destination) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Height is not consulted, so the rectangle must be square. A 44-pixel side gives scale 2 and
    // a corner radius of 11.
    const qreal scale = rect.width() / 22.0;
    const qreal radius = 5.5 * scale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 26));
    // Painted before the face, which covers all but a thin sliver at the bottom.
    painter.drawRoundedRect(rect.translated(0, 0.5 * scale), radius, radius);
    const auto colors = colorsOf(destination);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, colors.top);
    gradient.setColorAt(1, colors.bottom);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect, radius, radius);
    // Translate before scaling, or the rectangle's position would be scaled as well.
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    paintSymbol(painter, destination);
    painter.restore();
}

} // namespace tavlo
