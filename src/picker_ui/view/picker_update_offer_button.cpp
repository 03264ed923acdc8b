/*
 * Paints a round update button that springs into view and widens into a titled capsule under the
 * pointer. Four runners drive separate values for emergence, fill, width and title, and each step
 * asks for a repaint. capsuleRect() derives the current shape from emergence and hover, and
 * painting, hover and click tests all start from it, so the active area follows what is drawn. The
 * introduction is claimed at the first showing; if it is refused or motion is reduced, the button
 * appears in its final form.
 */
#include "picker_ui/view/picker_update_offer_button.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "picker_ui/motion_preference.h"
#include "picker_ui/view/picker_animation_runner.h"

namespace tavlo {

namespace {

constexpr double kGlyphBox = 20;
constexpr double kGlyphLineWidth = 1.25;
constexpr double kTextTrailingPadding = 16;
constexpr int kTextPixelSize = 13;
constexpr double kGlowRadius = 6;
const QString kTitle = QStringLiteral("Update");

QFont titleFont(const QFont &base) {
    QFont font(base);
    font.setPixelSize(kTextPixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

// An arrow pointing down into an open tray, drawn on a 24 × 24 grid and scaled about the
// rectangle's top-left corner.
QPainterPath downloadIconPath(const QRectF &rect) {
    // A 20-pixel box gives a scale of 20 / 24, about 0.83, so the arrow's tip at (12, 16) lands 10
    // right and 13.3 down from the corner.
    const auto s = std::min(rect.width(), rect.height()) / 24.0;
    const auto p = [&](double x, double y) { return QPointF(rect.left() + s * x, rect.top() + s * y); };
    QPainterPath path;
    path.moveTo(p(3, 15));
    path.cubicTo(p(3, 17.8284), p(3, 19.2426), p(3.87868, 20.1213));
    path.cubicTo(p(4.75736, 21), p(6.17157, 21), p(9, 21));
    path.lineTo(p(15, 21));
    path.cubicTo(p(17.8284, 21), p(19.2426, 21), p(20.1213, 20.1213));
    path.cubicTo(p(21, 19.2426), p(21, 17.8284), p(21, 15));
    // Each moveTo starts a separate open line: first the tray, then the shaft, then the arrowhead.
    // The path is meant to be stroked, not filled.
    path.moveTo(p(12, 3));
    path.lineTo(p(12, 16));
    path.moveTo(p(8, 11.625));
    path.lineTo(p(12, 16));
    path.lineTo(p(16, 11.625));
    return path;
}

} // namespace

PickerUpdateOfferButton::PickerUpdateOfferButton(QString version,
                                                 std::function<bool()> claimIntroduction,
                                                 std::function<void()> action,
                                                 MotionPreference &motion, QWidget *parent)
    : QWidget(parent), version_(std::move(version)),
      claimIntroduction_(std::move(claimIntroduction)), action_(std::move(action)),
      motion_(motion) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Update Tavlo to %1").arg(version_));
    emergeRunner_ = new PickerAnimationRunner(this);
    colourRunner_ = new PickerAnimationRunner(this);
    hoverRunner_ = new PickerAnimationRunner(this);
    textRunner_ = new PickerAnimationRunner(this);
    resize(sizeHint());
}

PickerUpdateOfferButton::~PickerUpdateOfferButton() = default;

// The margin on every side leaves room for the glow, which would otherwise be cut off at the
// widget's edge.
QSize PickerUpdateOfferButton::sizeHint() const {
    return {kFrameWidth + 2 * kGlowMargin, kHeight + 2 * kGlowMargin};
}

void PickerUpdateOfferButton::placeFrame(QPoint frameTopLeft) {
    // Callers position the visible frame, so the glow margin is taken off to get the widget's own
    // corner.
    move(frameTopLeft - QPoint(kGlowMargin, kGlowMargin));
}

double PickerUpdateOfferButton::expandedWidth() const {
    // A square of kHeight for the glyph, then the title, then 16 pixels of padding: a title 46
    // pixels wide gives kHeight + 62. paintEvent() starts the title at the same kHeight offset.
    return kHeight + QFontMetricsF(titleFont(font())).horizontalAdvance(kTitle) +
           kTextTrailingPadding;
}

QRectF PickerUpdateOfferButton::capsuleRect() const {
    // Emergence 0 gives kCollapsedSize and 1 gives kHeight; an overshoot to 1.1 goes past kHeight
    // by a tenth of the difference.
    const auto side = kCollapsedSize + (kHeight - kCollapsedSize) * emergeProgress_;
    // Hover widening is scaled by the clamped emergence, so a half-emerged button widens by at
    // most half as much from a given hover progress, and an emergence overshoot adds nothing to
    // this part.
    const auto width = side + (expandedWidth() - kHeight) * hoverProgress_ *
                                  std::clamp(emergeProgress_, 0.0, 1.0);
    const auto x = kGlowMargin + kHiddenLeadingInset * (1 - emergeProgress_);
    const auto y = kGlowMargin + (kHeight - side) / 2;
    // A spring can swing below its start, so negative sizes are cut to zero.
    return {x, y, std::max(width, 0.0), std::max(side, 0.0)};
}

void PickerUpdateOfferButton::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    emerge();
}

void PickerUpdateOfferButton::emerge() {
    // Show events come again each time the button is shown, but the claim and the entrance belong
    // to the first one only.
    if (hasClaimed_) {
        return;
    }
    hasClaimed_ = true;
    // Claimed first and always, so reduced motion still uses up this version's introduction.
    const bool introduces = claimIntroduction_ ? claimIntroduction_() : false;
    hasEmerged_ = true;
    isColoured_ = true;
    if (!introduces || motion_.reducesMotion()) {
        emergeProgress_ = 1;
        fillOpacity_ = 1;
        update();
        return;
    }
    auto emergence = PickerAnimation::springOf(0.3, 0.55);
    emergence.delaySeconds = 0.1;
    emergeRunner_->start(emergence, [this](double progress) {
        emergeProgress_ = progress;
        update();
    });
    colourRunner_->start(PickerAnimation::easeOut(0.1, 0.17), [this](double progress) {
        // Clamped because it is used as a colour's alpha and as painter opacity, both of which run
        // from 0 to 1.
        fillOpacity_ = std::clamp(progress, 0.0, 1.0);
        update();
    });
}

// Tests the rounded capsule and not the widget's rectangle, so the glow margin and the empty space
// beside a collapsed button do not count as hovering.
void PickerUpdateOfferButton::mouseMoveEvent(QMouseEvent *event) {
    QPainterPath capsule;
    const auto rect = capsuleRect();
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    setHovering(capsule.contains(event->position()));
}

void PickerUpdateOfferButton::leaveEvent(QEvent *event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void PickerUpdateOfferButton::setHovering(bool hovering) {
    // Move events repeat while the pointer stays inside; restarting the runners on each one would
    // keep the animation from progressing.
    if (hovering == isHovering_) {
        return;
    }
    isHovering_ = hovering;
    // Starts from the current value, so a reversal does not jump: leaving at 0.6 passes through
    // 0.3 at half progress. The title has its own runner because it fades on a different curve
    // from the width.
    const auto widthFrom = hoverProgress_;
    const auto widthTo = hovering ? 1.0 : 0.0;
    hoverRunner_->start(PickerAnimation::springOf(0.2, 0.9), [this, widthFrom, widthTo](double p) {
        hoverProgress_ = widthFrom + (widthTo - widthFrom) * p;
        update();
    });
    const auto textFrom = textOpacity_;
    textRunner_->start(PickerAnimation::easeOut(0.08), [this, textFrom, widthTo](double p) {
        textOpacity_ = textFrom + (widthTo - textFrom) * p;
        update();
    });
}

void PickerUpdateOfferButton::mousePressEvent(QMouseEvent *event) {
    isPressed_ = event->button() == Qt::LeftButton && capsuleRect().contains(event->position());
    event->accept();
}

void PickerUpdateOfferButton::mouseReleaseEvent(QMouseEvent *event) {
    // Cleared whatever the outcome, so one press gives at most one action. The release must also
    // fall inside the capsule, which lets the user cancel by dragging away.
    const bool pressed = std::exchange(isPressed_, false);
    if (pressed && capsuleRect().contains(event->position()) && action_) {
        action_();
    }
}

void PickerUpdateOfferButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto rect = capsuleRect();
    if (rect.height() <= 0) {
        return;
    }
    const auto radius = rect.height() / 2;
    const auto accent = palette().color(QPalette::Highlight);

    // The glow: the capsule in the full accent colour, softened outwards in rings.
    if (fillOpacity_ > 0) {
        constexpr int kRings = 6;
        // Rings grow by 6 pixels down to 1, each at 9 % opacity, and overlap towards the capsule:
        // about 9 % at the outer edge builds up to 1 - 0.91^6, about 43 %, near the shape. They
        // sit one pixel lower than the capsule.
        for (int ring = kRings; ring >= 1; --ring) {
            const auto grow = kGlowRadius * ring / kRings;
            auto colour = accent;
            colour.setAlphaF(static_cast<float>(fillOpacity_ * 0.09));
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawRoundedRect(rect.adjusted(-grow, -grow + 1, grow, grow + 1), radius + grow,
                                    radius + grow);
        }
    }
    QPainterPath capsule;
    capsule.addRoundedRect(rect, radius, radius);
    // Before its colour arrives the dot is a faint clear disc, as the glass stands in for it.
    painter.fillPath(capsule, QColor(255, 255, 255, static_cast<int>(40 * (1 - fillOpacity_))));
    auto fill = accent;
    fill.setAlphaF(static_cast<float>(fillOpacity_));
    painter.fillPath(capsule, fill);

    // Keeps the title inside the capsule while it is still narrower than the text.
    painter.setClipPath(capsule);
    painter.setOpacity(fillOpacity_);
    // The glyph scales with the capsule: 20 pixels at full height, 10 at half, centred in a square
    // at the left end.
    const auto box = hasEmerged_ ? rect.height() : 0.0;
    const QRectF glyphBox(rect.left() + (box - kGlyphBox * box / kHeight) / 2,
                          rect.center().y() - kGlyphBox * box / kHeight / 2,
                          kGlyphBox * box / kHeight, kGlyphBox * box / kHeight);
    painter.setPen(QPen(Qt::white, kGlyphLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(downloadIconPath(glyphBox));
    if (textOpacity_ > 0) {
        // setOpacity() replaces the earlier value, so the fill's opacity has to be multiplied in
        // again.
        painter.setOpacity(fillOpacity_ * textOpacity_);
        painter.setFont(titleFont(font()));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(rect.left() + kHeight, rect.top(),
                                rect.width() - kHeight, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, kTitle);
    }
}

} // namespace tavlo
