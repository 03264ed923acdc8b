/*
 * Builds a scrolling pane with a live picker preview, the theme cards and the picker options,
 * closed by an empty spacer. A chosen card is written to the user defaults, and the selection is
 * read back from there by showTheme, so the stored value decides what is marked. Scrolling drives
 * trackPreview, which creates a floating copy of the preview when the original leaves view and
 * discards it when the original returns. The copy belongs to no layout, so resizeEvent has to
 * place it again.
 */
#include "settings/view/appearance_settings_view.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "foundation/user_defaults.h"
#include "personal/theme.h"
#include "settings/view/settings_text.h"
#include "ui_kit/view/card_picker.h"
#include "ui_kit/view/coming_soon_badge.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_pane.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/settings_section.h"
#include "ui_kit/view/toggle_switch.h"

namespace tavlo {

namespace {

const CardPickerMetrics kVisualPickerMetrics{100, 16, 12};
// The floating preview's stage plus its padding: the last row stays reachable above it.
constexpr int kContentBottomRoom = 114 + AppearanceSettingsView::kFloatingPreviewBottomPadding;

// A small window drawn in a theme's colours: title bar, sidebar and two rows.
void paintWindowSketch(QPainter &painter, const QRectF &area, bool dark) {
    const QColor background = dark ? QColor(40, 44, 52) : QColor(246, 246, 248);
    const QColor sidebar = dark ? QColor(52, 57, 67) : QColor(228, 229, 233);
    const QColor line = dark ? QColor(92, 98, 110) : QColor(200, 202, 208);
    painter.fillRect(area, background);
    // The sidebar takes the left 30% of the width and the lines start at 38%, which leaves a gap
    // of 8% between them.
    painter.fillRect(QRectF(area.left(), area.top(), area.width() * 0.3, area.height()), sidebar);
    // Draws three lines, 14, 26 and 38 pixels below the top. The middle one is 40% of the width
    // and the others 50%, so they end at 78% and 88%, inside the area.
    for (int row = 0; row < 3; ++row) {
        painter.fillRect(QRectF(area.left() + area.width() * 0.38, area.top() + 14 + row * 12,
                                area.width() * (row == 1 ? 0.4 : 0.5), 5),
                         line);
    }
    // Brush and pen stay changed on return; themeFace wraps the call in save and restore to undo
    // that.
    painter.setBrush(QColor(10, 132, 255));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(area.left() + 8, area.top() + 8), 2.5, 2.5);
}

// The returned function holds its own copy of the theme, so it can be called long after this one
// returns. Its colours depend on the card's theme, not on the theme now in use.
CardPicker::Content themeFace(Theme theme) {
    return [theme](QPainter &painter, const QRectF &card, const QWidget &) {
        // Keeps the clip, the brush and the pen from leaking into whatever is painted next with
        // the same painter.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(card, 16, 16);
        painter.setClipPath(clip);
        switch (theme) {
        case Theme::system:
            paintWindowSketch(painter, card, false);
            // System shows both looks: the light sketch fills the card and the dark one then
            // covers its right half, on a card from 0 to 100 the part from 50 to 100. Intersecting
            // keeps the rounded clip; replacing it would square off the right corners. The dark
            // sketch is still laid out over the full card, so its lines continue those of the
            // light half.
            painter.setClipRect(QRectF(card.center().x(), card.top(), card.width() / 2,
                                       card.height()),
                                Qt::IntersectClip);
            paintWindowSketch(painter, card, true);
            break;
        case Theme::light:
            paintWindowSketch(painter, card, false);
            break;
        case Theme::dark:
            paintWindowSketch(painter, card, true);
            break;
        }
        painter.restore();
    };
}

QString themeLabel(Theme theme) {
    switch (theme) {
    case Theme::system:
        return QStringLiteral("System");
    case Theme::light:
        return QStringLiteral("Light");
    case Theme::dark:
        return QStringLiteral("Dark");
    }
    // Reached only for a value outside the three enumerators.
    return QStringLiteral("System");
}

// The row is created without a parent; adding it to the layout of pickerOptions_ gives it one.
SettingsRow *optionRow(const QString &title, std::optional<QString> subtitle, QWidget *control) {
    return new SettingsRow({title, std::move(subtitle), std::nullopt, TooltipPosition::topCenter,
                            SettingsRowLayout::inlineLayout},
                           control);
}

// The value travels as item data beside the visible text. Qt selects the first item added to an
// empty combo box, so the order of the choices also sets the initial one, for example "Follow
// system" for reduced motion.
QComboBox *menu(const QString &label, std::initializer_list<std::pair<QString, QString>> choices) {
    auto *box = new QComboBox;
    box->setAccessibleName(label);
    for (const auto &[text, value] : choices) {
        box->addItem(text, value);
    }
    return box;
}

ToggleSwitch *toggle(const QString &label, bool on) {
    auto *control = new ToggleSwitch(label);
    control->setChecked(on);
    return control;
}

} // namespace

// The user defaults are held by reference and must outlive the pane. The sections are built before
// the observer is set and showTheme is called, because showTheme uses themePicker_ unchecked.
AppearanceSettingsView::AppearanceSettingsView(UserDefaults &userDefaults,
                                               PickerAppearancePreview::Services services,
                                               QWidget *parent)
    : QWidget(parent), userDefaults_(userDefaults), services_(services) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *pane = new SettingsPane(services_.mainQueue);
    scroll_ = makeScrollingSettingsPane(pane, this);
    outer->addWidget(scroll_);

    auto *previewSection = new SettingsSection(std::nullopt);
    preview_ = new PickerAppearancePreview(services_, PickerAppearancePreview::Presentation::standard,
                                           previewSection);
    previewSection->addWidget(preview_);
    pane->addSection(previewSection);
    pane->addSection(makeThemeSection());
    pane->addSection(makePickerSection());
    auto *room = new QWidget;
    // The room wanted is 114 + 10 = 124 pixels. The pane's spacing is taken off so that spacing
    // and spacer together come to that figure.
    room->setFixedHeight(kContentBottomRoom - SettingsPane::kSpacing);
    pane->addSection(room);

    // Nothing is tracked until the scroll position first changes, which fits
    // isPreviewScrolledPast_ starting as false with no floating copy.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { trackPreview(); });
    themeConnection_ = userDefaults_.observe(kThemeKey, [this] { showTheme(); });
    showTheme();
}

QWidget *AppearanceSettingsView::makeThemeSection() {
    auto *section = new SettingsSection(QStringLiteral("Appearance"));
    auto *group = new SettingsGroup(section);
    themePicker_ = new CardPicker(QStringLiteral("Theme"), kVisualPickerMetrics, true);
    std::vector<CardPicker::Option> options;
    // Each card's id is the raw value of its theme. The same string comes back in optionChosen, is
    // stored, and is used by showTheme to find the card, so all three must keep using rawValue.
    for (const auto theme : kAllThemes) {
        options.push_back({qText(rawValue(theme)), themeFace(theme), themeLabel(theme),
                           themeLabel(theme), std::nullopt});
    }
    themePicker_->setOptions(std::move(options));
    connect(themePicker_, &CardPicker::optionChosen, this, [this](const QString &id) {
        // An id that does not parse as a theme is dropped, so this pane never stores one.
        if (parseTheme(id.toStdString())) {
            userDefaults_.set(kThemeKey, id.toStdString());
        }
    });
    group->addRow(new SettingsRow({QStringLiteral("Theme"), std::nullopt, std::nullopt,
                                   TooltipPosition::topCenter, SettingsRowLayout::stackedLayout},
                                  themePicker_, group));
    section->addWidget(group);
    return section;
}

QWidget *AppearanceSettingsView::makePickerSection() {
    auto *section = new SettingsSection(QStringLiteral("Picker"));
    auto *group = new SettingsGroup(section);
    // The values live only as long as the pane: nothing reads them yet.
    pickerOptions_ = new QWidget(group);
    auto *rows = new QVBoxLayout(pickerOptions_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(optionRow(QStringLiteral("Open picker as\u2026"),
                              QStringLiteral("Choose the default mode when the picker shows"),
                              menu(QStringLiteral("Open picker as"),
                                   {{QStringLiteral("Compact"), QStringLiteral("compact")},
                                    {QStringLiteral("Expanded browser"), QStringLiteral("expanded")}})));
    rows->addWidget(makeSettingsDivider(pickerOptions_));
    rows->addWidget(optionRow(QStringLiteral("Grid density"), std::nullopt,
                              menu(QStringLiteral("Grid density"),
                                   {{QStringLiteral("Comfortable"), QStringLiteral("comfortable")},
                                    {QStringLiteral("Compact"), QStringLiteral("compact")}})));
    rows->addWidget(makeSettingsDivider(pickerOptions_));
    rows->addWidget(optionRow(QStringLiteral("Always show emoji name"), std::nullopt,
                              toggle(QStringLiteral("Always show emoji name"), false)));
    rows->addWidget(makeSettingsDivider(pickerOptions_));
    rows->addWidget(optionRow(QStringLiteral("Show category bar in Expanded browser"), std::nullopt,
                              toggle(QStringLiteral("Show category bar in Expanded browser"), true)));
    rows->addWidget(makeSettingsDivider(pickerOptions_));
    rows->addWidget(optionRow(QStringLiteral("Reduced motion"), std::nullopt,
                              menu(QStringLiteral("Reduced motion"),
                                   {{QStringLiteral("Follow system"), QStringLiteral("system")},
                                    {QStringLiteral("Always reduce"), QStringLiteral("always")},
                                    {QStringLiteral("Never reduce"), QStringLiteral("never")}})));
    group->addRow(pickerOptions_);
    // One call covers all five rows because they share this container.
    ComingSoonModifier::apply(*pickerOptions_);
    section->addWidget(group);
    return section;
}

void AppearanceSettingsView::showTheme() {
    // Anything but "light" or "dark" shows as System, as the theme controller reads it.
    themePicker_->setSelection(qText(rawValue(storedTheme(userDefaults_))));
}

void AppearanceSettingsView::trackPreview() {
    // Viewport coordinates make the top negative as the content scrolls up. For a preview 200
    // high, a top of -100 leaves the bottom at 100, exactly half, and still counts as in view;
    // -101 counts as past.
    const auto frame = QRect(preview_->mapTo(scroll_->viewport(), QPoint(0, 0)), preview_->size());
    // Past once its bottom edge is above half its height; exactly half still counts as in view.
    const bool past = frame.top() + frame.height() < frame.height() / 2.0;
    // Only a crossing of the boundary goes further. Without this, every scroll step beyond it
    // would create another floating copy.
    if (past == isPreviewScrolledPast_) {
        return;
    }
    isPreviewScrolledPast_ = past;
    if (past) {
        // The parent is the pane itself, not the scrolled content, so the copy stays put while the
        // content moves.
        floating_ = new PickerAppearancePreview(services_,
                                                PickerAppearancePreview::Presentation::floating, this);
        auto *shadow = new QGraphicsDropShadowEffect(floating_);
        shadow->setColor(QColor(0, 0, 0, 46));
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 6);
        floating_->setGraphicsEffect(shadow);
        // Placed before it is shown, so it does not appear at a default position first; raise()
        // then puts it above the scroll area.
        placeFloatingPreview();
        floating_->show();
        floating_->raise();
    } else if (floating_) {
        floating_->hide();
        // Destruction waits for the event loop, and the QPointer clears itself when it happens.
        floating_->deleteLater();
    }
}

void AppearanceSettingsView::placeFloatingPreview() {
    // Resizes also arrive while no copy exists, so null is an ordinary case here.
    if (!floating_) {
        return;
    }
    const int height = floating_->sizeHint().height();
    // In a pane of 500 by 600 with a hinted height of 114, the copy sits at x = 20 and y = 600 -
    // 10 - 114 = 476, and is 500 - 40 = 460 wide.
    floating_->setGeometry(kFloatingPreviewSidePadding,
                           this->height() - kFloatingPreviewBottomPadding - height,
                           width() - 2 * kFloatingPreviewSidePadding, height);
}

void AppearanceSettingsView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFloatingPreview();
}

} // namespace tavlo
