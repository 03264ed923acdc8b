/*
 * Builds a row of radio buttons from option records and funnels clicks, screen reader toggles and
 * arrow keys into one function, which sets the checked states and then reports the index. Clicks
 * and Space arrive through the toggled signal; an arrow key reaches the group through a callback
 * that carries the button's own index. State changes made by the group itself raise a flag on the
 * button, so they do not come back as choices. Heights and spacing derive from the metrics, which
 * must be set before the row is built.
 */
#include "ui_kit/view/app_kit_radio_group.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

#include "ui_kit/view/control_selection_ring.h"

namespace tavlo {

namespace {

// The group reads as a radio group (a grouping with a name) rather than a plain panel.
QAccessibleInterface *radioGroupFactory(const QString &, QObject *object) {
    if (auto *group = qobject_cast<AppKitRadioGroup *>(object)) {
        return new QAccessibleWidget(group, QAccessible::Grouping);
    }
    // Qt offers objects of other classes here too; null lets it try another factory.
    return nullptr;
}

void installRadioGroupAccessibility() {
    // The static initialiser runs once per process, so later groups do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(radioGroupFactory);
        return true;
    }();
    (void)installed;
}

int buttonHeight(const std::optional<CardPickerMetrics> &metrics, bool hasLabel) {
    // Rounded up so that a fractional height loses no pixels: 50.2 becomes 51.
    return static_cast<int>(std::ceil(RadioGroupRules::intrinsicHeight(metrics, hasLabel)));
}

} // namespace

AppKitRadioGroup::AppKitRadioGroup(QWidget *parent)
    : QWidget(parent), stack_(new QHBoxLayout(this)) {
    installRadioGroupAccessibility();
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setAlignment(Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AppKitRadioGroup::sizeHint() const {
    return {QWidget::sizeHint().width(), buttonHeight(metrics_, hasLabel_)};
}

// Zero width lets a parent layout squeeze the row, while the height stays fixed by the metrics.
QSize AppKitRadioGroup::minimumSizeHint() const { return {0, buttonHeight(metrics_, hasLabel_)}; }

void AppKitRadioGroup::rebuild(const std::vector<Option> &options) {
    if (!metrics_) {
        return;
    }
    for (auto *button : buttons_) {
        stack_->removeWidget(button);
        // A rebuild can start inside a button's own signal, when its choice makes the owner change
        // the options. Deletion therefore waits for the event loop, and hiding keeps the old
        // button off the screen until then.
        button->hide();
        button->deleteLater();
    }
    buttons_.clear();
    optionIDs_.clear();
    stack_->setSpacing(static_cast<int>(RadioGroupRules::stackSpacing(*metrics_)));
    const auto height = buttonHeight(metrics_, hasLabel_);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto index = static_cast<int>(i);
        optionIDs_.push_back(options[i].id);
        auto *button = new SettingsRadioButton(options[i].content, *metrics_, this);
        button->setAccessibleName(options[i].accessibilityLabel);
        // Toggled, not clicked: a screen reader's toggle action checks the button without a click.
        connect(button, &QAbstractButton::toggled, this, [this, button, index](bool checked) {
            // If button 0 is checked and the user clicks 2, button 0 reports false and is ignored,
            // and button 2 reports true and becomes the single choice.
            if (checked && !button->isApplyingSelection()) {
                select(index, false);
            }
        });
        // The guarded pointer turns a late arrow key into nothing once the group is gone.
        QPointer<AppKitRadioGroup> group(this);
        button->setOnMove([group, index](int step) {
            if (group) {
                group->move(index, step);
            }
        });
        button->setFixedHeight(height);
        // Every button gets the same width.
        stack_->addWidget(button, 1);
        buttons_.push_back(button);
    }
    setFixedHeight(height);
    updateGeometry();
}

// With three enabled buttons, a step of +1 from 0 selects 1 and focuses it. A step of -1 from 0
// has no target, so choice and focus stay put.
void AppKitRadioGroup::move(int from, int step) {
    const auto target = RadioGroupRules::moveTarget(
        buttons_.size(), static_cast<std::size_t>(from), step,
        [this](std::size_t index) { return buttons_[index]->isEnabled(); });
    if (target) {
        select(static_cast<int>(*target), true);
    }
}

void AppKitRadioGroup::select(int index, bool focus) {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) {
        return;
    }
    auto *chosen = buttons_[static_cast<std::size_t>(index)];
    if (!chosen->isEnabled()) {
        return;
    }
    // Every button is set explicitly because exclusivity is off during each change. The toggled
    // signals this raises are skipped, so this function is not entered again.
    for (auto *button : buttons_) {
        button->setSelected(button == chosen);
    }
    if (focus) {
        // The Tab reason is what makes the button show its focus ring after an arrow key.
        chosen->setFocus(Qt::TabFocusReason);
        QAccessibleValueChangeEvent event(chosen, true);
        QAccessible::updateAccessibility(&event);
    }
    // Reported last, because the owner may rebuild the row from this call and replace the buttons
    // used above.
    onSelect_(index);
}

SettingsRadioButton::SettingsRadioButton(AppKitRadioGroup::Face face, CardPickerMetrics metrics,
                                         QWidget *parent)
    : QRadioButton(parent), face_(std::move(face)), metrics_(metrics) {
    // Exclusive, so assistive technologies see a radio button; `setSelected` steps around it.
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsRadioButton::setSelected(bool selected) {
    // An exclusive button cannot be unchecked directly, and the group may check none.
    applying_ = true;
    setAutoExclusive(false);
    // The toggled signal is delivered before this call returns, so the flag has to be up around
    // it.
    setChecked(selected);
    setAutoExclusive(true);
    applying_ = false;
}

void SettingsRadioButton::setFace(AppKitRadioGroup::Face face) {
    face_ = std::move(face);
    update();
}

// At a width of 100 and padding of 4 the card is 92 wide; below a width of 8 it is clamped to 0.
// The height comes from the metrics, leaving the rest of the button for a caption.
QRectF SettingsRadioButton::cardRect() const {
    constexpr auto padding = RadioGroupRules::kCardPadding;
    return {padding, padding, std::max(0.0, width() - 2 * padding), metrics_.buttonHeight};
}

QRectF SettingsRadioButton::focusRingRect() const {
    constexpr auto outset = ControlSelectionRing::kOutset;
    // A card starting at 4 with an outset of 3 puts the ring at 1, still inside the button.
    return cardRect().adjusted(-outset, -outset, outset, outset);
}

QSize SettingsRadioButton::sizeHint() const { return {60, height()}; }

QSize SettingsRadioButton::minimumSizeHint() const { return {8, height()}; }

// The base class tests the style's indicator and label area, which this button does not draw.
bool SettingsRadioButton::hitButton(const QPoint &pos) const {
    // The whole card and caption count, text and pictures drawn in it included.
    return rect().contains(pos);
}

// Arrows stop here, since the base class would otherwise run its own navigation among exclusive
// buttons. Other keys, Space included, go on to it.
void SettingsRadioButton::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        onMove_(-1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        onMove_(+1);
        return;
    default:
        QRadioButton::keyPressEvent(event);
    }
}

void SettingsRadioButton::focusInEvent(QFocusEvent *event) {
    // A mouse click or a window activation brings another reason and so no ring.
    showsFocusRing_ = event->reason() == Qt::TabFocusReason ||
                      event->reason() == Qt::BacktabFocusReason;
    QRadioButton::focusInEvent(event);
}

void SettingsRadioButton::focusOutEvent(QFocusEvent *event) {
    showsFocusRing_ = false;
    QRadioButton::focusOutEvent(event);
}

void SettingsRadioButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Calling an empty function would throw.
    if (face_) {
        face_(painter, *this);
    }
    if (hasFocus() && showsFocusRing_) {
        ControlSelectionRing::paint(painter, *this, cardRect(), metrics_.cornerRadius);
    }
}

} // namespace tavlo
