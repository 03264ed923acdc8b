/*
 * Presents options as painted cards in a radio group. The setters and a change of the enabled
 * state all run one configure step, which compares the wanted row with the group's, rebuilds the
 * buttons if they differ and then refreshes faces, checks and enabled states. A choice travels
 * from the group to a signal carrying the option's id. Card painters hold an index, so they read
 * the options as they are at paint time. Badges are drawn by an overlay stacked above the row.
 */
#include "ui_kit/view/card_picker.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "ui_kit/view/app_kit_radio_group.h"
#include "ui_kit/view/control_selection_ring.h"
#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

constexpr qreal kDisabledOpacity = 0.5;
constexpr int kBadgePixelSize = 9;
constexpr qreal kBadgeHorizontalPadding = 8;
constexpr qreal kBadgeVerticalPadding = 3;
constexpr int kCaptionPixelSize = 13;

QPainterPath roundedPath(const QRectF &rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The soft shadows under a card or tile: a tight one (black 4 %, 1 down) under the full shape and a
// wide one (black 10 %, 4 down) under the shape inset by 4. Drawn as a few widening translucent
// rings, which stands in for a blurred shadow.
void paintShadowLayers(QPainter &painter, const QRectF &card, qreal radius) {
    painter.save();
    painter.setPen(Qt::NoPen);
    // A card spanning 4 to 104 vertically gives an inner shape from 12 to 104.
    const auto inner = card.adjusted(4, 4, -4, -4).translated(0, 4);
    // The largest shape is drawn first and the smaller ones overlap it. One layer has alpha 6 of
    // 255, about 2 %; where all four overlap they add up to about 9 %, which makes the edge fade
    // outwards.
    for (int step = 4; step >= 1; --step) {
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawPath(roundedPath(inner.adjusted(-step, -step, step, step), radius + step));
    }
    painter.setBrush(QColor(0, 0, 0, 10));
    painter.drawPath(roundedPath(card.translated(0, 1), radius));
    painter.restore();
}

void paintBadge(QPainter &painter, const QWidget &on, const QRectF &card, const QString &text) {
    QFont font = on.font();
    font.setPixelSize(kBadgePixelSize);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    // A text 50 wide gives a badge 66 wide.
    const auto width = metrics.horizontalAdvance(text) + 2 * kBadgeHorizontalPadding;
    const auto height = metrics.height() + 2 * kBadgeVerticalPadding;
    // Centred on the card's top edge, taking no room of its own.
    const QRectF badge(card.center().x() - width / 2, card.top() - height / 2, width, height);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::accent(on));
    // A radius of half the height makes the ends fully round.
    painter.drawRoundedRect(badge, height / 2, height / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.restore();
}

// Room above the row for the upper half of a badge.
constexpr int kBadgeRoom = 8;

// Paints on top of the row and lets every event through to the cards.
class PaintedOverlay : public QWidget {
public:
    // The paint function must be callable, because the paint event calls it without a check.
    PaintedOverlay(QWidget *parent, std::function<void(QPainter &)> paint)
        : QWidget(parent), paint_(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter);
    }

private:
    std::function<void(QPainter &)> paint_;
};

} // namespace

CardPicker::CardPicker(QString title, CardPickerMetrics metrics, bool hasLabel, QWidget *parent)
    : QWidget(parent), title_(std::move(title)), metrics_(metrics), hasLabel_(hasLabel),
      group_(new AppKitRadioGroup(this)),
      badges_(new PaintedOverlay(this, [this](QPainter &painter) { paintBadges(painter); })) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The overlay stays out of the layout; the resize event gives it its geometry.
    layout->addWidget(group_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group_->setOnSelect([this](int index) { select(index); });
    // Comes last because it uses both the group and the layout.
    configure();
}

QSize CardPicker::sizeHint() const {
    const auto hint = group_->sizeHint();
    // A single badge adds 8 to the whole row: a group 60 high makes the picker 68.
    return {hint.width(), hint.height() + (hasBadges() ? kBadgeRoom : 0)};
}

bool CardPicker::hasBadges() const {
    return std::any_of(options_.begin(), options_.end(),
                       [](const Option &option) { return option.badge.has_value(); });
}

void CardPicker::resizeEvent(QResizeEvent *event) {
    // Covering the whole picker, badge room included, lets the badges be painted in the picker's
    // own coordinates.
    badges_->setGeometry(rect());
    badges_->raise();
    QWidget::resizeEvent(event);
}

void CardPicker::paintBadges(QPainter &painter) const {
    const auto &buttons = group_->buttons();
    // Both lists bound the loop, so neither is read past its end if their lengths differ.
    for (std::size_t i = 0; i < buttons.size() && i < options_.size(); ++i) {
        if (!options_[i].badge) {
            continue;
        }
        painter.save();
        // The same opacity as the card's, so a badge fades together with its card.
        painter.setOpacity(isEnabled() ? 1 : kDisabledOpacity);
        // The card rectangle is in button coordinates. For a button at (100, 8) in the picker, a
        // card at (4, 4) moves to (104, 12).
        const auto card = buttons[i]->cardRect().translated(buttons[i]->mapTo(this, QPoint()));
        paintBadge(painter, *this, card, *options_[i].badge);
        painter.restore();
    }
}

CardPicker::Content CardPicker::textContent(QString text, int pixelSize, QFont::Weight weight) {
    return [text = std::move(text), pixelSize, weight](QPainter &painter, const QRectF &card,
                                                       const QWidget &on) {
        // Font and colour are taken from the widget at paint time, so a change of either shows at
        // the next repaint.
        QFont font = on.font();
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        painter.setFont(font);
        painter.setPen(KitColors::primary(KitColors::isDark(on), 0.88));
        painter.drawText(card, Qt::AlignCenter, text);
    };
}

void CardPicker::setOptions(std::vector<Option> options) {
    options_ = std::move(options);
    configure();
}

// Emits no signal, so the owner can call it while answering a choice without starting a loop.
void CardPicker::setSelection(std::optional<QString> id) {
    selection_ = std::move(id);
    configure();
}

void CardPicker::setMetrics(CardPickerMetrics metrics) {
    metrics_ = metrics;
    configure();
}

void CardPicker::setHasLabel(bool hasLabel) {
    hasLabel_ = hasLabel;
    configure();
}

void CardPicker::changeEvent(QEvent *event) {
    // The buttons are disabled by their own flag, which Qt does not lift when the parent is
    // enabled again. Configuring on this event sets it anew.
    if (event->type() == QEvent::EnabledChange) {
        configure();
    }
    QWidget::changeEvent(event);
}

void CardPicker::select(int index) {
    // Options that shrank since the group last heard of them are ignored.
    if (index < 0 || index >= static_cast<int>(options_.size())) {
        return;
    }
    // The stored selection is left alone. The group has already checked the chosen button, and the
    // next configure sets the checks from the stored selection again.
    Q_EMIT optionChosen(options_[static_cast<std::size_t>(index)].id);
}

void CardPicker::configure() {
    std::vector<AppKitRadioGroup::Option> records;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const auto &option = options_[i];
        const auto badge = option.badge ? std::optional(option.badge->toStdString())
                                        : std::optional<std::string>();
        // The painter captures the index rather than a reference to the option, which would dangle
        // once the options are replaced.
        records.push_back(
            {option.id,
             [this, i](QPainter &painter, const SettingsRadioButton &button) {
                 paintCard(painter, button, i);
             },
             QString::fromStdString(RadioGroupRules::accessibilityLabel(
                 option.accessibilityLabel.toStdString(), badge))});
        ids.push_back(option.id.toStdString());
    }
    std::vector<std::string> currentIDs;
    for (const auto &id : group_->optionIDs()) {
        currentIDs.push_back(id.toStdString());
    }
    // Has to run before the group is given the new metrics and caption flag, since it compares
    // them with the values the group still holds.
    const bool rebuild = RadioGroupRules::needsRebuild(currentIDs, ids, group_->metrics(),
                                                       metrics_, group_->hasLabel(), hasLabel_);
    group_->setMetrics(metrics_);
    group_->setHasLabel(hasLabel_);
    group_->setAccessibleName(title_);
    if (rebuild) {
        group_->rebuild(records);
    }
    // Read after a possible rebuild, which replaces the buttons. Fresh ones need their check and
    // enabled state from this loop too.
    const auto &buttons = group_->buttons();
    for (std::size_t i = 0; i < buttons.size() && i < records.size(); ++i) {
        auto *button = buttons[i];
        // Also schedules a repaint, so changed content, colours or captions appear without a
        // rebuild.
        button->setFace(records[i].content);
        // Compared by id: no selection or an unknown id checks none, and two options sharing the
        // selected id would both be checked.
        button->setSelected(selection_ && options_[i].id == *selection_);
        button->setEnabled(isEnabled());
        button->setAccessibleName(records[i].accessibilityLabel);
    }
    if (auto *layout = this->layout()) {
        // With 8 of room and 4 of card padding the card starts 12 below the picker's top, so a
        // badge 17 high, reaching 8.5 above the card, still fits.
        layout->setContentsMargins(0, hasBadges() ? kBadgeRoom : 0, 0, 0);
    }
    group_->updateGeometry();
    updateGeometry();
    // The overlay is a widget of its own, so refreshing the buttons does not by itself refresh the
    // badges.
    badges_->update();
}

// Paints from the bottom up: shadow, face, clipped content, border, selection ring, caption.
// Changing the order would let content cover the border or the ring.
void CardPicker::paintCard(QPainter &painter, const QWidget &button, std::size_t index) const {
    if (index >= options_.size()) {
        return;
    }
    const auto &option = options_[index];
    // The cast holds because the painters made in configure pass on the radio button they were
    // given.
    const auto &radio = static_cast<const SettingsRadioButton &>(button);
    const bool selected = radio.isChecked();
    const bool dark = KitColors::isDark(*this);
    const auto card = radio.cardRect();
    const auto radius = metrics_.cornerRadius;
    painter.save();
    painter.setOpacity(isEnabled() ? 1 : kDisabledOpacity);
    paintShadowLayers(painter, card, radius);
    const auto shape = roundedPath(card, radius);
    painter.fillPath(shape, KitColors::controlFace(dark));
    // This inner pair confines the clip to the content; the opacity set above stays in force for
    // the border, ring and caption.
    painter.save();
    painter.setClipPath(shape);
    // An option without content shows a blank card.
    if (option.content) {
        option.content(painter, card, *this);
    }
    painter.restore();
    painter.setPen(QPen(KitColors::primary(dark, 0.08), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so moving the path in by 0.5 keeps the border inside
    // the card. The radius shrinks by the same 0.5 to follow the corner.
    painter.drawPath(roundedPath(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    if (selected) {
        ControlSelectionRing::paint(painter, *this, card, radius);
    }
    if (hasLabel_) {
        QFont font = this->font();
        font.setPixelSize(kCaptionPixelSize);
        painter.setFont(font);
        painter.setPen(selected ? KitColors::primary(dark, 0.88) : KitColors::secondaryText(dark));
        // The bottom of a QRectF is its top plus its height, so a card at 4 that is 50 high puts
        // the caption at 54 plus the spacing.
        const QRectF caption(card.left(), card.bottom() + RadioGroupRules::kCaptionSpacing,
                             card.width(), RadioGroupRules::kCaptionHeight);
        const QFontMetricsF metrics(font);
        painter.drawText(caption, Qt::AlignCenter,
                         metrics.elidedText(option.label, Qt::ElideRight, caption.width()));
    }
    painter.restore();
}

} // namespace tavlo
