/*
 * Draws a capsule of category buttons with a soft shadow, and drives a caption that names either
 * the previewed category or the focused emoji. Pointer moves go through setHoveredButton() to
 * `preview_`, whose callback swaps icons and refreshes the caption; mouse and accessibility
 * presses meet in click(), which calls the jump handler. Observers on the picker state refresh the
 * available categories, the highlight and the caption. Animations only write scale, fade and
 * progress values, which painting and caption placement then read.
 */
#include "picker_ui/view/expanded_emoji_category_bar.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

#include "picker/emoji_picker_state.h"
#include "picker_ui/expanded_emoji_section_title.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/view/browser_colors.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "picker_ui/view/picker_animation_runner.h"
#include "ui_kit/view/tooltip_view.h"

namespace tavlo {

namespace {

constexpr int kIconPixelSize = 16;
// Applied to the icon at paint time only; buttonRect() and hit testing keep the unscaled size.
constexpr double kHoverScale = 1.2;
// How far below its resting place the caption starts; it closes this distance as
// `captionProgress_` goes from 0 to 1.
constexpr double kCaptionOffset = 5;
constexpr double kUnavailableOpacity = 0.28;
constexpr int kCaptionMaxWidth = 280;
constexpr int kShadowBlurRadius = 10;
constexpr int kShadowOffsetY = 4;
const QColor kShadowColour(0, 0, 0, 36); // 14 %

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The enum value is both the index into `buttons_` and the slot from the left in buttonRect(), so
// values have to run from 0 without gaps.
std::size_t position(EmojiCategory category) { return static_cast<std::size_t>(category); }

// Three box passes per axis come close to a Gaussian of the same radius; run once per appearance.
void blurAlpha(QImage &image, int radius) {
    // Works in place and needs an image at least one pixel wide and high, since the clamps below
    // use length - 1. Only alpha is averaged and the colour is replaced by black, so this suits a
    // black shadow and would lose any other tint.
    const int width = image.width();
    const int height = image.height();
    std::vector<int> line;
    // Half the radius is the reach to each side: radius 10 gives 5, a window of 11 pixels. The
    // lower bound of 1 keeps some blur for tiny radii.
    const int box = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        for (int axis = 0; axis < 2; ++axis) {
            const int length = axis == 0 ? width : height;
            const int lines = axis == 0 ? height : width;
            line.assign(static_cast<std::size_t>(length), 0);
            for (int l = 0; l < lines; ++l) {
                const auto at = [&](int i) -> QRgb & {
                    return axis == 0 ? reinterpret_cast<QRgb *>(image.scanLine(l))[i]
                                     : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
                };
                // The row or column is copied first because the results overwrite the pixels that
                // later windows still have to read.
                for (int i = 0; i < length; ++i) {
                    line[static_cast<std::size_t>(i)] = qAlpha(at(i));
                }
                // The window for pixel 0, with positions before the start repeating the first
                // value. With a reach of 5, index 0 is counted six times and indices 1 to 5 once
                // each.
                int sum = 0;
                for (int i = -box; i <= box; ++i) {
                    sum += line[static_cast<std::size_t>(std::clamp(i, 0, length - 1))];
                }
                for (int i = 0; i < length; ++i) {
                    at(i) = qRgba(0, 0, 0, sum / (2 * box + 1));
                    // Slides the window by one instead of summing it again, so the cost does not
                    // grow with the radius. Going from pixel 0 to 1 with a reach of 5 adds index 6
                    // and drops one of the repeated index 0 values.
                    sum += line[static_cast<std::size_t>(std::min(i + box + 1, length - 1))];
                    sum -= line[static_cast<std::size_t>(std::max(i - box, 0))];
                }
            }
        }
    }
}

} // namespace

ExpandedEmojiCategoryBar::ExpandedEmojiCategoryBar(EmojiPickerState &state,
                                                   EmojiGlyphCache &glyphs,
                                                   MotionPreference &motion, MainQueue &mainQueue,
                                                   std::function<void(EmojiCategory)> onJump,
                                                   QWidget *parent)
    : QWidget(parent), state_(state), glyphs_(glyphs), motion_(motion),
      onJump_(std::move(onJump)), preview_(mainQueue, [this] { previewDidChange(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicking a category must not take the keyboard focus from another widget; mouse tracking is
    // needed for hover, as Qt otherwise sends moves only while a button is held.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Categories"));
    installPaintedItemsAccessibility();
    preview_.setReduceMotion(reducesMotion());
    for (const auto category : kAllEmojiCategories) {
        auto &button = buttons_[position(category)];
        button.icon = toQString(preview_.value().icon(category));
        button.scaleRunner = new PickerAnimationRunner(this);
        button.iconRunner = new PickerAnimationRunner(this);
    }
    // The runner and the caption have to exist before sectionsChanged() is called below, because
    // that call already reaches updateCaption().
    captionRunner_ = new PickerAnimationRunner(this);
    if (parent) {
        // The caption is a sibling of the bar, so it can extend beyond the bar's bounds. A bar
        // built without a parent has no caption, and the caption methods then return early.
        caption_ = new TooltipView(QString(), TooltipSize::small, kCaptionMaxWidth, parent);
        caption_->setAnimatesTextChanges(true);
        caption_->hide();
    }

    const auto sectionsChanged = [this] {
        available_.clear();
        for (const auto &section : state_.expandedSections().value()) {
            if (const auto category = section.id.categoryValue()) {
                available_.insert(*category);
            }
        }
        update();
        // The focused emoji the caption names may have left with the old sections.
        updateCaption();
    };
    sectionsConnection_ =
        state_.expandedSections().observe([sectionsChanged](const auto &) { sectionsChanged(); });
    // Called once directly so that `available_` reflects the current sections from the start,
    // without waiting for a change.
    sectionsChanged();
    highlightConnection_ = state_.highlightedCategory().observe([this](const auto &) { update(); });
    focusConnection_ = state_.focusedCell().observe([this](const auto &) { updateCaption(); });
    optionRevealConnection_ =
        state_.isNameRevealedByOption().observe([this](bool) { updateCaption(); });
    hoverRevealConnection_ =
        state_.isNameRevealedByHover().observe([this](bool) { updateCaption(); });
    menuConnection_ = state_.emojiMenu().observe([this](const auto &) { updateCaption(); });
    // Only the preview needs to be told: the bar's own animations ask reducesMotion() each time
    // they start.
    motionConnection_ = motion_.observe([this](bool reduces) { preview_.setReduceMotion(reduces); });
    resize(sizeHint());
}

ExpandedEmojiCategoryBar::~ExpandedEmojiCategoryBar() {
    // The parent owns the caption, so it would otherwise stay behind when only the bar is
    // destroyed.
    if (caption_) {
        caption_->deleteLater();
    }
}

bool ExpandedEmojiCategoryBar::reducesMotion() const { return motion_.reducesMotion(); }

QSize ExpandedEmojiCategoryBar::capsuleSize() {
    // The width is fixed at eight buttons, so buttonRect() stays inside the capsule only for
    // positions 0 to 7.
    return {8 * kButtonSize + 2 * kHorizontalPadding, kButtonSize + 2 * kVerticalPadding};
}

QSize ExpandedEmojiCategoryBar::sizeHint() const {
    return capsuleSize() + QSize(2 * kShadowMargin, 2 * kShadowMargin);
}

QRect ExpandedEmojiCategoryBar::capsuleRect() const {
    return {QPoint(kShadowMargin, kShadowMargin), capsuleSize()};
}

QRect ExpandedEmojiCategoryBar::buttonRect(EmojiCategory category) const {
    const auto capsule = capsuleRect();
    return {capsule.left() + kHorizontalPadding +
                static_cast<int>(position(category)) * kButtonSize,
            capsule.top() + kVerticalPadding, kButtonSize, kButtonSize};
}

void ExpandedEmojiCategoryBar::placeCapsule(QPoint bottomCenter) {
    const auto capsule = capsuleRect();
    // QRect::center() and bottom() work on inclusive pixels, hence the corrections. With the
    // capsule at left 10 and width 100, center().x() is 59; for a target x of 200 the widget moves
    // to 140 and the capsule spans 150 to 250. Vertically, its lower edge lands on the given y.
    move(bottomCenter.x() - capsule.center().x() - 1 + (capsule.width() % 2),
         bottomCenter.y() - capsule.bottom() - 1);
    // Needed besides moveEvent(): Qt sends no move event when the position is unchanged, and
    // delays it while the widget is hidden.
    placeCaption();
}

bool ExpandedEmojiCategoryBar::isAvailable(EmojiCategory category) const {
    return available_.contains(category);
}

TooltipView *ExpandedEmojiCategoryBar::caption() const { return caption_.data(); }

std::optional<EmojiCategory> ExpandedEmojiCategoryBar::categoryAt(QPointF point) const {
    for (const auto category : kAllEmojiCategories) {
        // QRectF::contains() includes the edges, so a point exactly between two buttons belongs to
        // the one that comes first in the list.
        if (QRectF(buttonRect(category)).contains(point)) {
            return category;
        }
    }
    return std::nullopt;
}

void ExpandedEmojiCategoryBar::mouseMoveEvent(QMouseEvent *event) {
    setHoveredButton(categoryAt(event->position()));
}

void ExpandedEmojiCategoryBar::leaveEvent(QEvent *event) {
    setHoveredButton(std::nullopt);
    QWidget::leaveEvent(event);
}

void ExpandedEmojiCategoryBar::setHoveredButton(std::optional<EmojiCategory> category) {
    // Moves within one button end here, so the preview hears only real changes, with the leave
    // reported before the enter.
    if (category == hoveredButton_) {
        return;
    }
    if (const auto previous = std::exchange(hoveredButton_, category)) {
        animateScale(*previous, 1);
        preview_.hoverChanged(false, *previous, isAvailable(*previous));
    }
    if (category) {
        // An unavailable button does not grow, but the preview is still told of the hover along
        // with its availability.
        if (isAvailable(*category)) {
            animateScale(*category, kHoverScale);
        }
        preview_.hoverChanged(true, *category, isAvailable(*category));
    }
}

void ExpandedEmojiCategoryBar::mousePressEvent(QMouseEvent *event) {
    pressedButton_ = event->button() == Qt::LeftButton ? categoryAt(event->position())
                                                       : std::nullopt;
    // Accepted even between the buttons, so a press on the bar does not pass on to the parent.
    event->accept();
}

void ExpandedEmojiCategoryBar::mouseReleaseEvent(QMouseEvent *event) {
    const auto pressed = std::exchange(pressedButton_, std::nullopt);
    // The release has to land on the button that was pressed; dragging off it before letting go
    // cancels the click.
    if (pressed && categoryAt(event->position()) == pressed) {
        click(*pressed);
    }
}

void ExpandedEmojiCategoryBar::click(EmojiCategory category) {
    if (!isAvailable(category)) {
        return;
    }
    preview_.clicked(category);
    if (onJump_) {
        onJump_(category);
    }
}

std::vector<AccessiblePaintedItems::Item> ExpandedEmojiCategoryBar::accessibleItems() const {
    std::vector<Item> items;
    // pressAccessibleItem() receives an index into this list, so both have to follow the order of
    // `kAllEmojiCategories`. Unavailable categories are listed too, which keeps the indices
    // stable.
    for (const auto category : kAllEmojiCategories) {
        items.push_back({toQString(emojiCategoryTitle(category)), buttonRect(category),
                         QAccessible::Button, isAvailable(category),
                         state_.highlightedCategory().value() == category});
    }
    return items;
}

void ExpandedEmojiCategoryBar::pressAccessibleItem(int index) {
    if (index >= 0 && index < static_cast<int>(kAllEmojiCategories.size())) {
        click(kAllEmojiCategories[static_cast<std::size_t>(index)]);
    }
}

void ExpandedEmojiCategoryBar::animateScale(EmojiCategory category, double target) {
    auto &button = buttons_[position(category)];
    if (reducesMotion()) {
        button.scale = 1;
        return;
    }
    // Starting from the current scale avoids a jump when the pointer leaves halfway: from 1.1 back
    // to 1, progress 0.5 gives 1.05.
    const auto from = button.scale;
    button.scaleRunner->start(PickerAnimation::springOf(0.16, 0.81),
                              [this, category, from, target](double progress) {
                                  buttons_[position(category)].scale =
                                      from + (target - from) * progress;
                                  update();
                              });
}

void ExpandedEmojiCategoryBar::previewDidChange() {
    syncIcons(preview_.value().activeCategory);
    updateCaption();
}

void ExpandedEmojiCategoryBar::syncIcons(std::optional<EmojiCategory> active) {
    for (const auto category : kAllEmojiCategories) {
        auto &button = buttons_[position(category)];
        const auto icon = toQString(preview_.value().icon(category));
        // An unchanged icon is skipped so that a fade already running on it is not restarted.
        if (icon == button.icon) {
            continue;
        }
        button.previousIcon = std::exchange(button.icon, icon);
        if (reducesMotion()) {
            button.iconFade = 1;
            continue;
        }
        // The previewed category changes its icon faster than the others.
        const auto seconds = active == category ? 0.08 : 0.15;
        button.iconFade = 0;
        button.iconRunner->start(PickerAnimation::easeOut(seconds), [this, category](double p) {
            buttons_[position(category)].iconFade = p;
            update();
        });
    }
    update();
}

QString ExpandedEmojiCategoryBar::captionText() const {
    // A category preview takes precedence over the name of the focused emoji. An empty result
    // means that no caption is wanted.
    if (const auto active = preview_.value().activeCategory) {
        return toQString(emojiCategoryTitle(*active));
    }
    if (state_.isNameRevealed()) {
        if (const auto emoji = state_.focusedEmoji()) {
            return QString::fromStdString(emoji->label);
        }
    }
    return {};
}

void ExpandedEmojiCategoryBar::updateCaption() {
    if (!caption_) {
        return;
    }
    const auto text = captionText();
    const bool wasShown = caption_->isVisible() && captionProgress_ > 0;
    // An empty text is not passed on, so the caption keeps its last words while it fades out.
    if (!text.isEmpty()) {
        caption_->setText(text);
        caption_->setAccessibilityLabel(preview_.value().activeCategory
                                            ? std::nullopt
                                            : std::optional(QStringLiteral("Selected emoji: ") +
                                                            text));
        // New text can change the caption's width, so it has to be centred again.
        placeCaption();
    }
    const bool show = !text.isEmpty();
    if (show == wasShown) {
        return;
    }
    const auto animation = reducesMotion() ? PickerAnimation::easeOut(0.08)
                                           : PickerAnimation::springOf(0.18, 0.77);
    const auto from = captionProgress_;
    const auto to = show ? 1.0 : 0.0;
    if (show) {
        caption_->show();
        caption_->raise();
    }
    captionRunner_->start(
        animation,
        [this, from, to](double progress) {
            // The clamp keeps the opacity within 0 to 1 even if the spring's progress passes its
            // target.
            captionProgress_ = std::clamp(from + (to - from) * progress, 0.0, 1.0);
            if (caption_) {
                caption_->setOpacity(captionProgress_);
                placeCaption();
            }
        },
        [this, show] {
            // Hidden only once the fade has finished, as hiding earlier would cut it off.
            if (caption_ && !show) {
                caption_->hide();
            }
        });
}

void ExpandedEmojiCategoryBar::placeCaption() {
    if (!caption_) {
        return;
    }
    // The caption lives in the parent's coordinates, so the capsule is shifted by the bar's own
    // position.
    const auto capsule = capsuleRect().translated(pos());
    const auto size = caption_->sizeHint();
    // At progress 0.4 the caption sits 3 pixels low, 0.6 of `kCaptionOffset`. With reduced motion
    // it only fades, without sliding.
    const auto offset = reducesMotion() ? 0.0 : (1 - captionProgress_) * kCaptionOffset;
    caption_->setGeometry(capsule.center().x() - size.width() / 2 + 1,
                          capsule.top() - kCaptionRise + static_cast<int>(offset), size.width(),
                          size.height());
}

void ExpandedEmojiCategoryBar::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    placeCaption();
}

void ExpandedEmojiCategoryBar::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) {
        // Dropping the pixmap makes the next paint render the shadow again.
        shadow_ = QPixmap();
        update();
    }
    QWidget::changeEvent(event);
}

void ExpandedEmojiCategoryBar::renderShadow() {
    const auto ratio = devicePixelRatioF();
    // The image is sized in device pixels, while its ratio lets the painter below draw in the
    // widget's logical coordinates.
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The scope ends the painter before blurAlpha() touches the pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(capsuleRect()).translated(0, kShadowOffsetY);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kShadowColour);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }
    // The blur counts device pixels, so its radius grows with the ratio to look the same: 10 at
    // ratio 1, 20 at ratio 2. Three passes reach 15 pixels at ratio 1, and whatever goes beyond
    // the widget's margin is cut.
    blurAlpha(image, static_cast<int>(kShadowBlurRadius * ratio));
    shadow_ = QPixmap::fromImage(image);
}

void ExpandedEmojiCategoryBar::paintEvent(QPaintEvent *) {
    const bool dark = BrowserColors::isDark(*this);
    // The blur is cached because hover and icon animations repaint the bar on every step.
    if (shadow_.isNull() || shadow_.deviceIndependentSize().toSize() != size() ||
        shadowDark_ != dark) {
        shadowDark_ = dark;
        renderShadow();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(0, 0, shadow_);

    const QRectF capsule = capsuleRect();
    const auto radius = capsule.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    painter.fillPath(shape, BrowserColors::materialFill(dark));
    // The painter has no brush yet, so drawPath() strokes just the outline over the fill.
    painter.setPen(QPen(QColor(255, 255, 255, 31), 0.5));
    painter.drawPath(shape);

    const auto highlighted = state_.highlightedCategory().value();
    const auto ratio = devicePixelRatioF();
    for (const auto category : kAllEmojiCategories) {
        const auto &button = buttons_[position(category)];
        const QRectF rect = buttonRect(category);
        painter.setOpacity(isAvailable(category) ? 1.0 : kUnavailableOpacity);
        if (highlighted == category) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(BrowserColors::categoryHighlightFill(dark));
            painter.drawEllipse(rect);
        }
        painter.save();
        // With the origin at the button's centre, the icon scales around its middle. The highlight
        // circle is drawn before this and keeps its size.
        painter.translate(rect.center());
        painter.scale(button.scale, button.scale);
        const auto drawIcon = [&](const QString &icon, double alpha) {
            if (alpha <= 0 || icon.isEmpty()) {
                return;
            }
            const auto glyph = glyphs_.glyph(icon.toStdString(), kIconPixelSize, ratio);
            if (glyph.isNull()) {
                return;
            }
            const auto side = glyph.deviceIndependentSize();
            // setOpacity() replaces the earlier value rather than multiplying it, so the dimming
            // is included again: an unavailable icon halfway through a fade is drawn at 0.14.
            painter.setOpacity((isAvailable(category) ? 1.0 : kUnavailableOpacity) * alpha);
            painter.drawPixmap(QPointF(-side.width() / 2, -side.height() / 2), glyph);
        };
        // The two icons cross-fade: at `iconFade` 0.3 the old one is drawn at 0.7 with the new one
        // at 0.3 over it. At 1 the old icon is skipped.
        drawIcon(button.previousIcon, 1 - button.iconFade);
        drawIcon(button.icon, button.iconFade);
        painter.restore();
    }
}

} // namespace tavlo
