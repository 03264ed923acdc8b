/*
 * Paints a capsule badge and marks another control as unavailable by greying it and laying the
 * badge over it. `apply` switches the control off, hangs the grey effect on it and creates the
 * badge as its sibling: a child would be drawn through that effect and lose its colour. A small
 * event filter owned by the badge then centres it again when the control moves, resizes or is
 * shown. Measuring and painting use the same font, padding and glow constants, so a change to one
 * side must reach the other.
 */
#include "ui_kit/view/coming_soon_badge.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

constexpr qreal kComingSoonHorizontalPadding = 14;
constexpr qreal kVerticalPadding = 6;
constexpr qreal kStarsWidth = 14;
constexpr qreal kStarsGap = 5;
// Room around the capsule for its glow.
constexpr int kGlowRoom = 10;
constexpr qreal kDimmedOpacity = 0.3;

// A four-pointed star centred on `centre`.
QPainterPath star(QPointF centre, qreal radius) {
    QPainterPath path;
    // The control points sit near the centre and pull each side inward: a radius of 6 puts them
    // 1.68 from the centre on both axes, between tips that are 6 away.
    const auto waist = radius * 0.28;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    return path;
}

// Grey and faint: the control's picture without colour at 0.3 opacity.
class ComingSoonEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter *painter) override {
        QPoint offset;
        const auto pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        // Unpremultiplied 32-bit pixels: the loop casts rows to QRgb, and premultiplied colours
        // would already be darkened by their alpha when qGray weighs them.
        auto image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const auto grey = qGray(line[x]);
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
            }
        }
        painter->save();
        // Multiplied, so a fade already set on the painter is kept: 0.5 outside gives 0.15 here.
        painter->setOpacity(painter->opacity() * kDimmedOpacity);
        painter->drawImage(offset, image);
        painter->restore();
    }
};

// Keeps the badge centred over its control.
class BadgeFollower : public QObject {
public:
    BadgeFollower(QWidget &control, ComingSoonBadge &badge)
        : QObject(&badge), control_(control), badge_(badge) {
        control.installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == &control_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Show)) {
            follow();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void follow() {
        const auto size = badge_.sizeHint();
        // Both geometries are in the shared parent's coordinates. A control at x 0 and 100 wide
        // has its centre at 49, so a badge 121 wide starts at 49 - 60 = -11 and overhangs both
        // sides.
        const auto centre = control_.geometry().center();
        badge_.setGeometry(centre.x() - size.width() / 2, centre.y() - size.height() / 2,
                           size.width(), size.height());
        badge_.raise();
    }

    QWidget &control_;
    ComingSoonBadge &badge_;
};

} // namespace

ComingSoonBadge::ComingSoonBadge(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Coming soon"));
}

QFont ComingSoonBadge::badgeFont() const {
    QFont result = font();
    result.setPixelSize(12);
    result.setWeight(QFont::DemiBold);
    return result;
}

QSize ComingSoonBadge::sizeHint() const {
    const QFontMetricsF metrics(badgeFont());
    const auto width = metrics.horizontalAdvance(QStringLiteral("Coming soon")) + kStarsWidth +
                       kStarsGap + 2 * kComingSoonHorizontalPadding;
    const auto height = metrics.height() + 2 * kVerticalPadding;
    // Rounded up before the glow room is added, so the measured text is not cut: an advance of
    // 70.3 gives 117.3, then 118, then 138 in all.
    return {static_cast<int>(std::ceil(width)) + 2 * kGlowRoom,
            static_cast<int>(std::ceil(height)) + 2 * kGlowRoom};
}

void ComingSoonBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
    const auto radius = capsule.height() / 2;
    const auto accent = KitColors::accent(*this);
    // The accent glow (35 %, 3 down) and the tight dark shadow (10 %, 1 down).
    painter.setPen(Qt::NoPen);
    // Stacked from the outside in, the faint layers overlap most next to the capsule. The largest
    // reaches 6 + 3 = 9 below it, inside the 10 of kGlowRoom.
    for (int step = 6; step >= 1; --step) {
        QColor glow = accent;
        glow.setAlphaF(0.06F);
        painter.setBrush(glow);
        painter.drawRoundedRect(capsule.translated(0, 3).adjusted(-step, -step, step, step),
                                radius + step, radius + step);
    }
    painter.setBrush(QColor(0, 0, 0, 26));
    painter.drawRoundedRect(capsule.translated(0, 1), radius, radius);
    QLinearGradient gradient(capsule.topLeft(), capsule.bottomLeft());
    gradient.setColorAt(0, accent.lighter(115));
    gradient.setColorAt(1, accent.darker(108));
    painter.setBrush(gradient);
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 64), 1));
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const auto left = capsule.left() + kComingSoonHorizontalPadding;
    const auto middle = capsule.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The big star spans left + 2 to left + 14, which uses up kStarsWidth exactly; a larger offset
    // would run into the gap before the text.
    painter.drawPath(star(QPointF(left + 8, middle + 1), 6));
    painter.drawPath(star(QPointF(left + 2.5, middle - 4), 2.6));
    painter.drawPath(star(QPointF(left + 3, middle + 5), 2));
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    painter.drawText(QRectF(left + kStarsWidth + kStarsGap, capsule.top(),
                            capsule.right() - left - kStarsWidth - kStarsGap, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Coming soon"));
}

namespace ComingSoonModifier {

ComingSoonBadge *apply(QWidget &control) {
    control.setEnabled(false);
    control.setAttribute(Qt::WA_TransparentForMouseEvents);
    control.setFocusPolicy(Qt::NoFocus);
    control.setAccessibleDescription(QStringLiteral("Coming soon"));
    control.setGraphicsEffect(new ComingSoonEffect(&control));
    // The control needs a parent here, because without one the badge would become a window of its
    // own.
    auto *badge = new ComingSoonBadge(control.parentWidget());
    new BadgeFollower(control, *badge);
    // A child added to a parent already on screen stays hidden until it is shown.
    badge->show();
    return badge;
}

} // namespace ComingSoonModifier

} // namespace tavlo
