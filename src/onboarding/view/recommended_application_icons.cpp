/*
 * Draws application icons either as a still, centred row or as a strip whose position comes from a
 * clock. The layout is chosen once, in the constructor. For the strip, the first show event makes
 * the marquee and each show starts the frame timer, whose ticks only ask for a repaint. Painting
 * and tooltip lookup take their rectangles from the same placement method, so the name shown
 * belongs to the icon under the pointer even while the strip moves.
 */
#include "onboarding/view/recommended_application_icons.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>

#include "onboarding/view/onboarding_page_parts.h"
#include "ui_kit/view/application_icon_cache.h"

namespace tavlo {

namespace {

using Marquee = RecommendedApplicationMarquee;
using onboarding_view::fromUtf8;

} // namespace

// The layout is computed from the member `applications_`, not from the parameter, which has been
// moved from by then; this needs `applications_` to stay declared before `layout_`. `clock` is
// held by reference and must outlive the widget.
RecommendedApplicationIcons::RecommendedApplicationIcons(
    std::vector<DisabledApplication> applications, bool reduceMotion, const Clock &clock,
    QWidget *parent)
    : QWidget(parent), applications_(std::move(applications)),
      layout_(recommendedApplicationLayout(applications_.size(), reduceMotion)), clock_(clock),
      frameTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("recommendedApplicationIcons"));
    setFixedHeight(static_cast<int>(Marquee::kIconSide));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frameTimer_->setInterval(Marquee::kFrameInterval);
    // A tick carries no position: the offset is read from the clock while painting, so a late tick
    // makes the strip jump ahead instead of slowing down.
    connect(frameTimer_, &QTimer::timeout, this, [this] { update(); });
    // Each application once, in list order; the strip's second copy is only drawn.
    QStringList names;
    for (const auto &application : applications_) {
        names.push_back(fromUtf8(application.displayName));
    }
    setAccessibleName(QStringLiteral("Recommended applications"));
    setAccessibleDescription(names.join(QStringLiteral(", ")));
}

bool RecommendedApplicationIcons::isAnimating() const { return frameTimer_->isActive(); }

double RecommendedApplicationIcons::offset() const { return marquee_ ? marquee_->offset() : 0; }

// A row of n icons has n - 1 gaps, so three icons take three sides and two spacings; the `max`
// keeps an empty list at width 0. The strip reports the width of one copy of the list, although
// two are laid out.
QSize RecommendedApplicationIcons::sizeHint() const {
    const auto count = static_cast<double>(applications_.size());
    const double width =
        layout_ == RecommendedApplicationLayout::row
            ? count * Marquee::kIconSide + std::max(0.0, count - 1) * Marquee::kRowSpacing
            : count * Marquee::kSlotWidth;
    return {static_cast<int>(width), static_cast<int>(Marquee::kIconSide)};
}

void RecommendedApplicationIcons::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (layout_ != RecommendedApplicationLayout::marquee) {
        return;
    }
    if (!marquee_) {
        marquee_.emplace(clock_, applications_.size());
    }
    frameTimer_->start();
}

void RecommendedApplicationIcons::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    frameTimer_->stop();
}

std::vector<RecommendedApplicationIcons::PlacedIcon>
RecommendedApplicationIcons::placedIcons() const {
    std::vector<PlacedIcon> placed;
    const double side = Marquee::kIconSide;
    const double top = (height() - side) / 2;
    const auto count = applications_.size();
    if (layout_ == RecommendedApplicationLayout::row) {
        const double total = sizeHint().width();
        // Negative when the row is wider than the widget, which cuts both ends equally: a
        // 300-point row in 200 points starts at -50.
        const double left = (width() - total) / 2;
        for (std::size_t i = 0; i < count; ++i) {
            const double x = left + static_cast<double>(i) * (side + Marquee::kRowSpacing);
            placed.push_back({QRectF(x, top, side, side), i});
        }
        return placed;
    }
    // The list twice, so the wrap at one list's width is seamless.
    const double inset = (Marquee::kSlotWidth - side) / 2;
    for (std::size_t slot = 0; slot < 2 * count; ++slot) {
        // With five applications, slot 5 shows application 0 again, five slot widths right of slot
        // 0. Once the offset nears one list's width, that copy has moved to where slot 0 started,
        // so the return to offset 0 shows the same picture.
        const double x = static_cast<double>(slot) * Marquee::kSlotWidth + inset - offset();
        if (x + side < 0 || x > width()) {
            continue;
        }
        placed.push_back({QRectF(x, top, side, side), slot % count});
    }
    return placed;
}

void RecommendedApplicationIcons::paintIcons(QPainter &painter) const {
    for (const auto &icon : placedIcons()) {
        const auto &application = applications_[icon.index];
        std::optional<QString> path;
        if (application.bundlePath) {
            path = fromUtf8(*application.bundlePath);
        }
        const auto found = ApplicationIconCache::icon(fromUtf8(application.bundleIdentifier), path,
                                                      Marquee::kIconSide);
        if (!found.isNull()) {
            found.paint(&painter, icon.rect.toAlignedRect());
            continue;
        }
        // No icon theme at all: a tile with the name's first letter keeps the slot readable.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The window's palette: the strip's styled parent does not pass the scheme down.
        const auto text = window()->palette().color(QPalette::WindowText);
        auto tile = text;
        tile.setAlphaF(0.12F);
        painter.setBrush(tile);
        painter.drawRoundedRect(icon.rect.adjusted(4, 4, -4, -4), 12, 12);
        painter.setPen(text);
        auto font = painter.font();
        font.setPixelSize(22);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        const auto name = fromUtf8(application.displayName);
        painter.drawText(icon.rect, Qt::AlignCenter, name.left(1).toUpper());
        painter.restore();
    }
}

void RecommendedApplicationIcons::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (layout_ == RecommendedApplicationLayout::row) {
        paintIcons(painter);
        return;
    }
    // Drawn off screen, then faded at both ends through the strip's alpha.
    const qreal ratio = devicePixelRatioF();
    QPixmap strip(size() * ratio);
    strip.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so without this stray pixels could show between the
    // icons.
    strip.fill(Qt::transparent);
    {
        QPainter stripPainter(&strip);
        stripPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintIcons(stripPainter);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(Marquee::kEdgeFade, Qt::black);
        fade.setColorAt(1 - Marquee::kEdgeFade, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        // Keeps the icons already painted and multiplies their alpha by the gradient's, so only
        // the stops' alpha counts, not their black. It has to follow `paintIcons`; halfway into an
        // edge fade an icon is at half strength.
        stripPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        stripPainter.fillRect(rect(), fade);
    }
    painter.drawPixmap(0, 0, strip);
}

bool RecommendedApplicationIcons::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (const auto &icon : placedIcons()) {
            if (icon.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(),
                                   fromUtf8(applications_[icon.index].displayName), this,
                                   icon.rect.toAlignedRect());
                return true;
            }
        }
        // Between icons the old name is taken down; ignoring the event marks it as unhandled,
        // while returning `true` keeps the base class from processing it.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace tavlo
