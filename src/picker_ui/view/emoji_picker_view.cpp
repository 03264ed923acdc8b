/*
 * Paints one surface that morphs between capsule and browser shape, and keeps the compact,
 * expanded, menu and update button layers on top of it. Presentation signals move surface_ and
 * radius_, while state signals create layers or retire them. surface_ is stored without
 * entryOffset_; painting, layout and visibleShape add the offset themselves. A retired layer fades
 * out and deletes itself after its pointer is cleared, so a successor can be made while the old
 * one is still on screen.
 */
#include "picker_ui/view/emoji_picker_view.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "picker_ui/motion_preference.h"
#include "picker_ui/picker_update_offer.h"
#include "picker_ui/popover_panel.h"
#include "picker_ui/view/browser_colors.h"
#include "picker_ui/view/compact_emoji_suggestion_view.h"
#include "picker_ui/view/emoji_action_menu_view.h"
#include "picker_ui/view/expanded_emoji_picker_view.h"
#include "picker_ui/view/picker_animation_runner.h"
#include "picker_ui/view/picker_update_offer_button.h"
#include "ui_kit/view/tooltip_view.h"

namespace tavlo {

namespace {

constexpr double kExpandSeconds = PopoverPanel::kExpandSeconds;
constexpr double kCollapseSeconds = PopoverPanel::kCollapseSeconds;
constexpr int kGridColumns = 6;
constexpr double kUpdateOfferGap = 8;
constexpr double kUpdateOfferDrop = 10;

[[nodiscard]] QRectF qtRect(const LocalFrame &frame) {
    return {frame.x, frame.y, frame.width, frame.height};
}

// Each edge value is blended separately and t is not clamped, so a spring that overshoots carries
// the rectangle past its target: a width going from 300 to 400 is 410 at t = 1.1.
[[nodiscard]] QRectF lerp(const QRectF &from, const QRectF &to, double t) {
    return {from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
            from.width() + (to.width() - from.width()) * t,
            from.height() + (to.height() - from.height()) * t};
}

} // namespace

EmojiPickerView::EmojiPickerView(PopoverPanel &panel, Services services, QWidget *parent)
    : QWidget(parent), panel_(panel), services_(std::move(services)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    surfaceRunner_ = new PickerAnimationRunner(this);
    blurRunner_ = new PickerAnimationRunner(this);
    // Assigned directly, so the first paint already has the target shape and no morph runs on
    // opening.
    surface_ = targetSurfaceRect();
    radius_ = panel_.presentation().isExpanded().value() ? kExpandedRadius : kCapsuleRadius;

    const auto &presentation = panel_.presentation();
    auto &state = panel_.state();
    // One handler serves all the geometry signals, because it recomputes the target from scratch
    // whichever value changed.
    const auto relayout = [this](const auto &) { presentationDidChange(); };
    connections_.push_back(presentation.isExpanded().observe(relayout));
    connections_.push_back(presentation.compactFrame().observe(relayout));
    connections_.push_back(presentation.expandedFrame().observe(relayout));
    connections_.push_back(presentation.capsuleWidth().observe(relayout));
    connections_.push_back(presentation.menuFrame().observe(relayout));
    connections_.push_back(presentation.menuHangsBelowCapsule().observe(relayout));
    connections_.push_back(state.placementSide().observe(relayout));
    connections_.push_back(state.isExpanded().observe([this](bool) { stateExpansionDidChange(); }));
    connections_.push_back(state.emojiMenu().observe([this](const auto &) { menuDidChange(); }));
    connections_.push_back(state.suggestions().observe([this](const auto &) { updateOfferDidChange(); }));

    // The state's expanded flag decides which layer exists, while the presentation's own flag
    // decides the surface's shape. They are separate signals with separate handlers.
    if (state.isExpanded().value()) {
        makeExpandedLayer(false);
    } else {
        makeCompactLayer(false);
    }
    updateOfferDidChange();
    // Runs after the layer is made, since a menu that is already open has to find expanded_ in
    // order to blur it.
    menuDidChange();
    layoutLayers();
}

EmojiPickerView::~EmojiPickerView() = default;

CompactEmojiSuggestionView *EmojiPickerView::compactView() const { return compact_; }
ExpandedEmojiPickerView *EmojiPickerView::expandedView() const { return expanded_; }
EmojiActionMenuView *EmojiPickerView::menuView() const { return menu_; }
PickerUpdateOfferButton *EmojiPickerView::updateButton() const { return updateButton_; }

bool EmojiPickerView::reducesMotion() const { return services_.motion.reducesMotion(); }

// The expanded frame is used as it is. The compact frame is taller than or equal to no assumed
// size: only a strip of kCapsuleHeight is taken from it, at the bottom when the picker is placed
// above and at the top otherwise.
QRectF EmojiPickerView::targetSurfaceRect() const {
    const auto &presentation = panel_.presentation();
    if (presentation.isExpanded().value()) {
        return qtRect(presentation.expandedFrame().value());
    }
    const auto compact = qtRect(presentation.compactFrame().value());
    const auto above = panel_.state().placementSide().value() == PickerPlacementSide::above;
    const auto top = above ? compact.bottom() - kCapsuleHeight : compact.top();
    return {compact.left(), top, presentation.capsuleWidth().value(), kCapsuleHeight};
}

// Runs for every step of the morph. The browser's mask is cut from surface_, so it is renewed with
// each step, and the shape listener is told so that it can follow.
void EmojiPickerView::setSurface(const QRectF &rect, double radius) {
    surface_ = rect;
    radius_ = radius;
    maskExpandedLayer();
    update();
    if (onShapeChange_) {
        onShapeChange_();
    }
}

void EmojiPickerView::presentationDidChange() {
    const auto target = targetSurfaceRect();
    const auto targetRadius =
        panel_.presentation().isExpanded().value() ? kExpandedRadius : kCapsuleRadius;
    const auto &animation = panel_.presentation().animation();
    // Layers go to their final frames at once; only the painted surface and the browser's mask
    // travel there gradually.
    layoutLayers();
    if (animation.kind == PickerAnimation::Kind::instant || reducesMotion()) {
        // Stopped first, or a morph still running would overwrite the final shape on its next
        // step.
        surfaceRunner_->stop();
        setSurface(target, targetRadius);
        return;
    }
    // Starts from what is on screen now and not from the last target, so a change in the middle of
    // a morph continues without a jump.
    const auto from = surface_;
    const auto fromRadius = radius_;
    surfaceRunner_->start(animation, [this, from, fromRadius, target, targetRadius](double t) {
        setSurface(lerp(from, target, t), fromRadius + (targetRadius - fromRadius) * t);
    });
}

// Shifts the whole picture vertically without touching surface_, so an entry movement and a morph
// can run at the same time.
void EmojiPickerView::setEntryOffset(double offset) {
    entryOffset_ = offset;
    layoutLayers();
    update();
    if (onShapeChange_) {
        onShapeChange_();
    }
}

// Places whichever layers exist, and can be called repeatedly. The sizes come from the
// presentation and the menu card, not from this widget's own size.
void EmojiPickerView::layoutLayers() {
    const auto &presentation = panel_.presentation();
    const auto offset = QPointF(0, entryOffset_);
    if (compact_) {
        const auto frame = qtRect(presentation.compactFrame().value()).translated(offset);
        // toAlignedRect grows to whole pixels, so a fractional frame is not cut: x 10.5 with width
        // 20 becomes x 10 with width 21.
        compact_->setGeometry(frame.toAlignedRect());
        compact_->setCapsuleWidth(presentation.capsuleWidth().value());
    }
    if (expanded_) {
        const auto frame = qtRect(presentation.expandedFrame().value()).translated(offset);
        expanded_->setGeometry(frame.toAlignedRect());
        maskExpandedLayer();
    }
    if (menu_) {
        const auto height = menu_->cardHeight();
        const auto width = static_cast<double>(menu_->sizeHint().width());
        QRectF frame;
        // Over the browser the card is centred. Next to the capsule it takes the edge of its room
        // nearest to the capsule: with a room from 100 to 300 and a card 180 high, the top is 100
        // when it hangs below and 120 when it sits above.
        if (panel_.state().isExpanded().value()) {
            const auto expanded = qtRect(presentation.expandedFrame().value());
            frame = QRectF(expanded.center().x() - width / 2, expanded.center().y() - height / 2,
                           width, height);
        } else {
            const auto room = qtRect(presentation.menuFrame().value());
            const auto top = presentation.menuHangsBelowCapsule().value() ? room.top()
                                                                          : room.bottom() - height;
            frame = QRectF(room.left(), top, width, height);
        }
        menu_->setGeometry(frame.translated(offset).toAlignedRect());
        // Reads the geometry back, so the presentation receives the whole-pixel rectangle with the
        // entry offset included.
        const auto placed = menu_->geometry();
        panel_.presentation().setMenuSurfaceFrame(
            LocalFrame{double(placed.x()), double(placed.y()), double(placed.width()),
                       double(placed.height())});
    }
    if (updateButton_) {
        const auto compact = qtRect(presentation.compactFrame().value());
        const auto above = panel_.state().placementSide().value() == PickerPlacementSide::above;
        // The same choice of capsule edge as in targetSurfaceRect; the two must agree for the
        // button to stay beside the capsule.
        const auto capsuleTop = above ? compact.bottom() - kCapsuleHeight : compact.top();
        updateButton_->placeFrame(
            QPointF(compact.left() + presentation.capsuleWidth().value() + kUpdateOfferGap,
                    capsuleTop + kUpdateOfferDrop + entryOffset_)
                .toPoint());
    }
}

void EmojiPickerView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void EmojiPickerView::fadeIn(QWidget *layer, double seconds, double delay) {
    auto *effect = new QGraphicsOpacityEffect(layer);
    // Set before the animation starts, so the layer stays invisible during the delay.
    effect->setOpacity(0);
    layer->setGraphicsEffect(effect);
    auto *runner = new PickerAnimationRunner(layer);
    QPointer<QWidget> guarded(layer);
    // Another effect (the blur under a menu) may replace this one meanwhile and delete it.
    QPointer<QGraphicsOpacityEffect> fade(effect);
    runner->start(PickerAnimation::easeOut(seconds, delay),
                  [fade](double t) {
                      if (fade) {
                          fade->setOpacity(std::clamp(t, 0.0, 1.0));
                      }
                  },
                  [guarded, fade, runner] {
                      // A widget holds one graphics effect at a time. The effect is removed only
                      // if it is still the current one, so a blur installed during the fade is
                      // left alone.
                      if (guarded && fade && guarded->graphicsEffect() == fade) {
                          guarded->setGraphicsEffect(nullptr); // plain painting once in
                      }
                      // Deferred, because this code runs inside the runner's own callback.
                      runner->deleteLater();
                  });
}

// Fades a layer out and then deletes it. Callers clear their own pointer straight afterwards, so
// layout and later changes no longer reach the fading widget.
void EmojiPickerView::retire(QWidget *layer, double seconds) {
    if (layer == nullptr) {
        return;
    }
    // The fading layer must not catch clicks meant for its successor.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *effect = new QGraphicsOpacityEffect(layer);
    // Replaces and deletes any effect already there, such as an unfinished fade-in, whose guarded
    // pointer then becomes null and stops acting.
    layer->setGraphicsEffect(effect);
    auto *runner = new PickerAnimationRunner(layer);
    QPointer<QGraphicsOpacityEffect> fade(effect);
    runner->start(PickerAnimation::easeOut(seconds),
                  [fade](double t) {
                      if (fade) {
                          fade->setOpacity(std::clamp(1 - t, 0.0, 1.0));
                      }
                  },
                  [layer] { layer->deleteLater(); });
}

void EmojiPickerView::makeCompactLayer(bool animated) {
    compact_ = new CompactEmojiSuggestionView(
        panel_.state(), {services_.glyphs, services_.motion, services_.displayText}, this);
    compact_->setOnSelect([this](const Emoji &emoji) { panel_.select(emoji); });
    compact_->setOnExpand([this] { panel_.expandFromButton(); });
    // The background is painted here as the morphing surface, so a second one in the layer would
    // cover it.
    compact_->setDrawsBackground(false);
    // visibleShape includes the tooltip while it is visible, so the shape has to be reported again
    // when that changes.
    compact_->setOnTooltipChange([this] {
        if (onShapeChange_) {
            onShapeChange_();
        }
    });
    // A new child is stacked on top by default; this puts it beneath an open menu and the fading
    // browser.
    compact_->lower();
    compact_->show();
    if (animated) {
        if (reducesMotion()) {
            fadeIn(compact_, 0.12, 0);
        } else {
            // Starts at 30% of the collapse and ends at 95%. The browser fades out over the first
            // 40%, so the two overlap briefly.
            fadeIn(compact_, kCollapseSeconds * 0.65, kCollapseSeconds * 0.3);
        }
    }
}

void EmojiPickerView::makeExpandedLayer(bool animated) {
    auto &controller = panel_.controller();
    expanded_ = new ExpandedEmojiPickerView(
        panel_.state(), controller,
        {services_.glyphs, services_.motion, services_.mainQueue, services_.displayText}, this);
    expanded_->setOnSelect([this](const Emoji &emoji) { panel_.select(emoji); });
    expanded_->setEmptySearchDescription(
        tr("Revise or delete the search in the app where you\u2019re typing."));
    expanded_->setDrawsBackground(false);
    expanded_->show();
    // The new browser would otherwise cover a menu that is already open.
    if (menu_) {
        menu_->raise();
    }
    if (animated) {
        if (reducesMotion()) {
            fadeIn(expanded_, 0.12, 0);
        } else {
            // Runs from 20% to 85% of the expansion, while the capsule's content is gone by 25%.
            fadeIn(expanded_, kExpandSeconds * 0.65, kExpandSeconds * 0.2);
        }
    }
    (void)kGridColumns;
}

// Swaps the content layer when the state's flag changes. Testing for the layer as well as the flag
// makes a repeated notification leave the existing layer alone.
void EmojiPickerView::stateExpansionDidChange() {
    const auto expanded = panel_.state().isExpanded().value();
    if (expanded && !expanded_) {
        retire(compact_.data(), kExpandSeconds * 0.25);
        compact_.clear();
        makeExpandedLayer(true);
    } else if (!expanded && !compact_) {
        retire(expanded_.data(), kCollapseSeconds * 0.4);
        expanded_.clear();
        makeCompactLayer(true);
    }
    // These follow the swap: the button depends on the expanded flag, the menu's blur needs the
    // new browser, and the final layout places whatever was just created.
    updateOfferDidChange();
    menuDidChange();
    layoutLayers();
}

void EmojiPickerView::maskExpandedLayer() {
    if (!expanded_) {
        return;
    }
    // The browser shows only inside the morphing surface.
    QPainterPath path;
    // A mask is in the widget's own coordinates, so a surface at x 40 over a browser at x 30
    // starts at 10. The mask limits mouse input as well as painting.
    const auto local = surface_.translated(-expanded_->geometry().topLeft());
    path.addRoundedRect(local, radius_, radius_);
    expanded_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Brings the menu layer and the browser beneath it in line with the state. It also runs when the
// expansion changes, so each branch compares the wanted state with what exists.
void EmojiPickerView::menuDidChange() {
    const auto shows = panel_.state().isShowingEmojiMenu();
    const auto expanded = panel_.state().isExpanded().value();
    if (shows && !menu_) {
        menu_ = new EmojiActionMenuView(panel_.state(), panel_.controller(),
                                        {services_.glyphs, services_.motion, services_.displayText},
                                        this);
        // Sends activated rows to the panel in place of the card's default controller call.
        menu_->setOnActivate([this](EmojiMenu::Row row) { panel_.activateMenuRow(row); });
        // Gives the card its geometry before it is shown, and before its position is read below as
        // the resting place of the slide.
        layoutLayers();
        menu_->show();
        menu_->raise();
        fadeIn(menu_, reducesMotion() ? 0.08 : 0.12, 0);
        if (!reducesMotion() && !expanded) {
            // It drops into place below the capsule, or rises into place above it.
            const auto drop = panel_.presentation().menuHangsBelowCapsule().value() ? -5 : 5;
            const auto place = menu_->pos();
            QPointer<EmojiActionMenuView> menu(menu_);
            auto *runner = new PickerAnimationRunner(menu_);
            runner->start(PickerAnimation::springOf(0.18, 0.77), [menu, place, drop](double t) {
                if (menu) {
                    menu->move(place.x(), place.y() + static_cast<int>(std::lround(drop * (1 - t))));
                }
            });
        }
    } else if (!shows && menu_) {
        retire(menu_.data(), reducesMotion() ? 0.08 : 0.12);
        menu_.clear();
    }
    if (expanded_) {
        // The browser blurs under an open menu and takes no pointer then.
        expanded_->setAttribute(Qt::WA_TransparentForMouseEvents, shows);
        if (shows && expanded) {
            auto *blur = new QGraphicsBlurEffect(expanded_);
            blur->setBlurRadius(0);
            // Takes the place of a fade-in that is still running on the browser, which is then
            // shown at full opacity under the growing blur.
            expanded_->setGraphicsEffect(blur);
            const auto animation = reducesMotion() ? PickerAnimation::easeOut(0.08)
                                                   : PickerAnimation::springOf(0.18, 0.77);
            QPointer<QGraphicsBlurEffect> guardedBlur(blur);
            blurRunner_->start(animation, [guardedBlur](double t) {
                if (guardedBlur) {
                    // The radius grows from 0 to 8 as t reaches 1.
                    guardedBlur->setBlurRadius(8 * t);
                }
            });
        } else if (!shows && expanded_->graphicsEffect() != nullptr &&
                   qobject_cast<QGraphicsBlurEffect *>(expanded_->graphicsEffect()) != nullptr) {
            // Reached only when the current effect is a blur, so a fade-in on the browser is not
            // removed by mistake. The runner stops before the effect it drives is deleted.
            blurRunner_->stop();
            expanded_->setGraphicsEffect(nullptr);
        }
    }
    if (onShapeChange_) {
        onShapeChange_();
    }
}

void EmojiPickerView::updateOfferDidChange() {
    auto *offer = panel_.updateOffer();
    const auto version = offer != nullptr ? offer->availableVersion() : std::nullopt;
    // The button belongs to the compact form only: it needs a version to offer and goes away while
    // the picker is expanded.
    const auto shows = version && !panel_.state().isExpanded().value();
    if (shows && !updateButton_) {
        const auto text = QString::fromStdString(*version);
        // The callback keeps its own copy of the version but only a plain pointer to the offer, so
        // the offer has to outlive the button.
        updateButton_ = new PickerUpdateOfferButton(
            text, [offer, v = *version] { return offer->introduceIfNew(v); },
            [this] { panel_.startUpdate(); }, services_.motion, this);
        layoutLayers();
        updateButton_->show();
    } else if (!shows && updateButton_) {
        retire(updateButton_.data(), 0.12);
        updateButton_.clear();
    }
}

// Outline of what is currently drawn, in this widget's coordinates and with the entry offset
// applied. It reads live geometry, so during a morph it matches the current step and not the
// target.
QPainterPath EmojiPickerView::visibleShape() const {
    QPainterPath shape;
    // One point beyond the surface, so the mask does not cut its antialiased edge.
    shape.addRoundedRect(surface_.translated(0, entryOffset_).adjusted(-1, -1, 1, 1), radius_ + 1,
                         radius_ + 1);
    if (menu_) {
        shape.addRect(QRectF(menu_->geometry()).adjusted(-2, -2, 2, 2));
    }
    if (updateButton_) {
        shape.addRect(QRectF(updateButton_->geometry()));
    }
    // The tooltip's geometry is relative to the compact view, so that view's position is added to
    // bring it into this widget's coordinates.
    if (compact_ && compact_->nameTooltip() && compact_->nameTooltip()->isVisible()) {
        // The slot, with room for the tooltip's 5-point slide.
        shape.addRect(QRectF(compact_->nameTooltip()->geometry().translated(compact_->pos()))
                          .adjusted(0, -6, 0, 6));
    }
    return shape;
}

// Draws only the surface and its edge; the layers above it paint their own content.
void EmojiPickerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto dark = BrowserColors::isDark(*this);
    const auto surface = surface_.translated(0, entryOffset_);
    QPainterPath path;
    path.addRoundedRect(surface, radius_, radius_);
    painter.fillPath(path, BrowserColors::materialFill(dark));
    // A hairline edge in place of the platform material's border.
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 30), 1));
    QPainterPath edge;
    // Inset by half the pen width, so the line falls inside the filled surface.
    edge.addRoundedRect(surface.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    painter.drawPath(edge);
}

} // namespace tavlo
