/*
 * Builds a scrolling pane of four sections and keeps its widgets in step with the stored
 * preferences and the accessibility permission. The constructor creates the widgets, subscribes
 * the show methods to the matching sources, then calls each show method once for the first fill.
 * Handlers connected here only pass the user's choice on to the store, the skin tone settings or
 * the permission service. The show methods read the value back and set the switches, selections
 * and revealed blocks, so a click and a change made elsewhere end on the same path.
 */
#include "settings/view/general_settings_view.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundation/user_defaults.h"
#include "personal/empty_search_behavior.h"
#include "picker_ui/view/emoji_glyph_cache.h"
#include "settings/general_pane_texts.h"
#include "settings/settings_services.h"
#include "settings/view/settings_text.h"
#include "settings/view/skin_tone_example_list_view.h"
#include "ui_kit/view/card_picker.h"
#include "ui_kit/view/launch_at_login_control.h"
#include "ui_kit/view/reveal.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_label.h"
#include "ui_kit/view/settings_pane.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/settings_section.h"
#include "ui_kit/view/toggle_switch.h"
#include "ui_kit/view/trigger_character_picker.h"

namespace tavlo {

namespace {

// The switch's handler, the observer and the reader all use this key. Under another name, choices
// already saved would no longer be found and the switch would show its default, on.
constexpr std::string_view kShowMenuBarItemKey = "showMenuBarItem";
constexpr int kToneCardGlyph = 32;
constexpr int kExampleGlyph = 15;
// Shared by the trigger character picker and the skin tone picker, so a change here alters the
// cards of both.
const CardPickerMetrics kCardMetrics{70, 16, 12};

// A row with only a title, in the tooltip position every row of this pane uses.
SettingsRow::Labels labels(std::optional<QString> title, std::optional<QString> subtitle = {},
                           SettingsRowLayout layout = SettingsRowLayout::inlineLayout,
                           std::optional<QString> tooltip = {}) {
    // The values follow the member order of Labels, not the parameter order: the tooltip is the
    // last parameter but the third value here, and the layout goes last.
    return {std::move(title), std::move(subtitle), std::move(tooltip), TooltipPosition::topCenter,
            layout};
}

// Stacks the children in a column without margins. A null child is skipped, and adding a child to
// the layout makes the holder its parent, whatever parent it was created with. An empty list gives
// an empty holder whose layout the caller can still extend, as the favorites content does.
QWidget *stack(QWidget *parent, int spacing, std::initializer_list<QWidget *> children) {
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto *child : children) {
        if (child != nullptr) {
            layout->addWidget(child);
        }
    }
    return holder;
}

} // namespace

// The parameter has been moved from by the time skinTone_ is built, so that reads the member; this
// relies on dependencies_ being declared before skinTone_. Most services are held as references or
// plain pointers and must outlive the view.
GeneralSettingsView::GeneralSettingsView(Dependencies dependencies, QWidget *parent)
    : QWidget(parent), dependencies_(std::move(dependencies)),
      skinTone_(dependencies_.userDefaults) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pane_ = new SettingsPane(dependencies_.mainQueue);
    outer->addWidget(makeScrollingSettingsPane(pane_, this));
    // The sections come before the observers and the first show calls, because the show methods
    // use the widget pointers set here without checking them for null.
    pane_->addSection(makeGeneralSection());
    pane_->addSection(makeBehaviorSection());
    pane_->addSection(makeSkinToneSection());
    pane_->addSection(makePermissionSection());

    auto &defaults = dependencies_.userDefaults;
    // The callbacks capture this, so the connections are kept in the view rather than dropped at
    // the end of the constructor.
    connections_.push_back(defaults.observe(kShowMenuBarItemKey, [this] { showMenuBarPreference(); }));
    connections_.push_back(
        defaults.observe(kEmptySearchBehaviorKey, [this] { showEmptySearchBehavior(); }));
    // Two keys lead to the same method, since the section shows both whether a custom tone is in
    // use and which tone was last chosen. Watching only one of them would leave the cards or the
    // switch out of date.
    connections_.push_back(defaults.observe(kSkinToneKey, [this] { showSkinTone(); }));
    connections_.push_back(defaults.observe(SkinToneSettings::kLastCustomSkinToneKey,
                                            [this] { showSkinTone(); }));
    connections_.push_back(dependencies_.permission.isAccessibilityTrusted().observe(
        [this](const bool &) { showPermission(); }));
    // The widgets are still incomplete here: the permission labels have no text and no tone card
    // has been selected. These calls fill them from the current values without waiting for a
    // change.
    showMenuBarPreference();
    showEmptySearchBehavior();
    showSkinTone();
    showPermission();

    // A fresh reading now and whenever the user comes back to the program.
    dependencies_.permission.refresh();
    // Activation of the program is reported to the application object, not to this widget, so the
    // filter has to sit there.
    qApp->installEventFilter(this);
}

// Takes the filter off the application again. The check covers a view destroyed after the
// application object, when qApp is null.
GeneralSettingsView::~GeneralSettingsView() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

// A filter on the application object sees the events of other objects too, so the first test keeps
// only those sent to the application itself. The event is passed on to the base class and not
// consumed; returning true here would swallow it for its real receiver.
bool GeneralSettingsView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::ApplicationActivate) {
        dependencies_.permission.refresh();
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *GeneralSettingsView::makeGeneralSection() {
    auto *section = new SettingsSection(std::nullopt);
    auto *group = new SettingsGroup(section);
    // The divider belongs to the optional row. Added outside this block, it would become the first
    // thing in the group when there is no controller.
    if (dependencies_.launchAtLogin != nullptr) {
        group->addRow(new LaunchAtLoginControl(*dependencies_.launchAtLogin, nullptr, group));
        group->addDivider();
    }
    menuBarSwitch_ = new ToggleSwitch(QStringLiteral("Show Tavlo in the menu bar"));
    group->addRow(new SettingsRow(labels(QStringLiteral("Show Tavlo in the menu bar"), std::nullopt,
                                         SettingsRowLayout::inlineLayout,
                                         qText(GeneralPaneTexts::kMenuBarTooltip)),
                                  menuBarSwitch_, group));
    // Only stores the choice. The observer on the same key then brings the switch in line through
    // showMenuBarPreference.
    connect(menuBarSwitch_, &ToggleSwitch::clicked, this, [this](bool on) {
        dependencies_.userDefaults.set(kShowMenuBarItemKey, on);
    });
    section->addWidget(group);
    return section;
}

QWidget *GeneralSettingsView::makeBehaviorSection() {
    auto *section = new SettingsSection(QStringLiteral("Behavior"));
    auto *triggerGroup = new SettingsGroup(section);
    // The picker and the hint below get the store themselves, so this view has no observer or show
    // method for the trigger character.
    triggerPicker_ =
        new TriggerCharacterPicker(dependencies_.userDefaults, kCardMetrics, false, triggerGroup);
    triggerGroup->addRow(new SettingsRow(labels(QStringLiteral("Trigger character"),
                                                QStringLiteral("Type this character to open Tavlo"),
                                                SettingsRowLayout::stackedLayout),
                                         triggerPicker_, triggerGroup));
    triggerGroup->addRow(new TriggerCharacterColonHint(
        dependencies_.userDefaults, TriggerCharacterColonHint::Placement::settingsRow,
        dependencies_.motion, triggerGroup));
    section->addWidget(triggerGroup);

    auto *suggestions = new SettingsGroup(section);
    emptySearchMenu_ = new QComboBox;
    emptySearchMenu_->setAccessibleName(QStringLiteral("When search is empty"));
    // Items are added in the order of this list, while showEmptySearchBehavior uses the enum's
    // numeric value as the item index. The list must therefore follow the enum values from zero,
    // without gaps. The raw value travels as item data, so titles can be reworded without touching
    // what is stored.
    for (const auto behavior : kAllEmptySearchBehaviors) {
        emptySearchMenu_->addItem(qText(GeneralPaneTexts::menuTitle(behavior)),
                                  qText(rawValue(behavior)));
    }
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so refreshing the
    // menu from the store does not write the value back.
    connect(emptySearchMenu_, &QComboBox::activated, this, [this](int index) {
        dependencies_.userDefaults.set(kEmptySearchBehaviorKey,
                                       emptySearchMenu_->itemData(index).toString().toStdString());
    });
    suggestions->addRow(new SettingsRow(labels(QStringLiteral("When search is empty\u2026")),
                                        emptySearchMenu_, suggestions));

    descriptionLabel_ = new SettingsLabel(QString(), SettingsTextStyle::callout,
                                          SettingsLabel::Tone::secondary);
    // The divider sits inside the revealed block, so it disappears together with the description
    // and leaves no stray line.
    auto *descriptionBlock =
        stack(suggestions, 0,
              {makeSettingsDivider(suggestions),
               new SettingsRow(labels(std::nullopt), descriptionLabel_, suggestions)});
    // Starts closed because the label is still empty; showEmptySearchBehavior supplies the text
    // and opens it when the behavior has a description.
    descriptionReveal_ = new Reveal(descriptionBlock, false, dependencies_.motion, suggestions);
    suggestions->addRow(descriptionReveal_);

    // Starts empty because the editor is optional. When there is one it is added first, which
    // keeps the note below it.
    auto *favoritesContent = stack(nullptr, 12, {});
    if (dependencies_.makeFavoritesEditor) {
        favoritesContent->layout()->addWidget(dependencies_.makeFavoritesEditor(favoritesContent));
    }
    favoritesContent->layout()->addWidget(new SettingsLabel(
        QStringLiteral("If no favorites are set, Popular is shown instead."),
        SettingsTextStyle::callout, SettingsLabel::Tone::secondary, favoritesContent));
    auto *favoritesBlock = stack(
        suggestions, 0,
        {makeSettingsDivider(suggestions),
         new SettingsRow(labels(QStringLiteral("Choose your favorites"),
                                QStringLiteral("Create a quick-access list. Drag to reorder."),
                                SettingsRowLayout::stackedLayout),
                         favoritesContent, suggestions)});
    // Starts open, which matches the favorites behavior assumed when nothing is stored.
    favoritesReveal_ = new Reveal(favoritesBlock, true, dependencies_.motion, suggestions);
    suggestions->addRow(favoritesReveal_);
    section->addWidget(suggestions);
    return section;
}

// Builds one line from a lead-in, a row of example emoji and a closing ", etc.". It is called once
// for each state of the switch, but only the custom line is remembered in members, because
// showSkinTone changes it later. The other line keeps its text and the tone none for good.
QWidget *GeneralSettingsView::makeToneSentence(bool custom) {
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *start = new SettingsLabel(qText(GeneralPaneTexts::toneSentenceStart(custom)),
                                    SettingsTextStyle::callout, SettingsLabel::Tone::secondary,
                                    line, false);
    auto *examples = new SkinToneExampleListView(
        dependencies_.mainQueue, dependencies_.glyphs, dependencies_.motion,
        custom ? skinTone_.customTone() : SkinTonePreference::none, kExampleGlyph, line);
    auto *end = new SettingsLabel(QStringLiteral(", etc."), SettingsTextStyle::callout,
                                  SettingsLabel::Tone::secondary, line, false);
    layout->addWidget(start);
    layout->addWidget(examples, 0, Qt::AlignVCenter);
    layout->addWidget(end);
    // Takes up the spare width, so the three parts stay close together instead of spreading across
    // the row.
    layout->addStretch(1);
    if (custom) {
        customSentence_ = start;
        customExamples_ = examples;
    }
    return new SettingsRow(labels(std::nullopt), line);
}

QWidget *GeneralSettingsView::makeSkinToneSection() {
    auto *section = new SettingsSection(QStringLiteral("Skin tones"));
    auto *group = new SettingsGroup(section);
    customToneSwitch_ = new ToggleSwitch(QStringLiteral("Use custom skin tone"));
    group->addRow(new SettingsRow(labels(QStringLiteral("Use custom skin tone")), customToneSwitch_,
                                  group));
    connect(customToneSwitch_, &ToggleSwitch::clicked, this,
            [this](bool on) { skinTone_.setEnabled(on); });
    group->addDivider();

    tonePicker_ = new CardPicker(QStringLiteral("Skin tone"), kCardMetrics, false);
    std::vector<CardPicker::Option> options;
    // The tone none gets no card: doing without a custom tone is the job of the switch above.
    for (const auto tone : kAllSkinTonePreferences) {
        if (tone == SkinTonePreference::none) {
            continue;
        }
        const auto glyph = SkinToneExamples::exampleEmoji(tone)[0];
        // The drawing function runs when a card is painted, long after this loop, so it holds its
        // own copy of the glyph. The pixmap is requested for the pixel ratio of the widget being
        // painted, which may differ between screens.
        options.push_back({qText(rawValue(tone)),
                           [this, glyph](QPainter &painter, const QRectF &card, const QWidget &on) {
                               const auto pixmap = dependencies_.glyphs.glyph(
                                   glyph, kToneCardGlyph, on.devicePixelRatioF());
                               // Turns pixels into logical units before centring. A 64 by 64
                               // pixmap with ratio 2 becomes 32 by 32, and on a card centred at
                               // (35, 35) it is drawn from (19, 19). The source rectangle stays in
                               // pixels, as drawPixmap expects.
                               const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
                               painter.drawPixmap(
                                   QRectF(card.center() - QPointF(size.width(), size.height()) / 2,
                                          size),
                                   pixmap, QRectF(pixmap.rect()));
                           },
                           QString(), qText(GeneralPaneTexts::toneName(tone)), std::nullopt});
    }
    tonePicker_->setOptions(std::move(options));
    // The option ids are the raw values given above, so they parse back to a tone; an id that does
    // not parse changes nothing.
    connect(tonePicker_, &CardPicker::optionChosen, this, [this](const QString &id) {
        if (const auto tone = parseSkinTonePreference(id.toStdString())) {
            skinTone_.select(*tone);
        }
    });
    auto *customBlock = stack(group, 0,
                              {new SettingsRow(labels(std::nullopt), tonePicker_),
                               makeSettingsDivider(group), makeToneSentence(true)});
    // Both blocks take their first state from the same setting with opposite signs, so one is open
    // and the other closed from the start.
    customToneReveal_ = new Reveal(customBlock, skinTone_.isEnabled(), dependencies_.motion, group);
    defaultToneReveal_ =
        new Reveal(makeToneSentence(false), !skinTone_.isEnabled(), dependencies_.motion, group);
    group->addRow(customToneReveal_);
    group->addRow(defaultToneReveal_);
    section->addWidget(group);
    return section;
}

QWidget *GeneralSettingsView::makePermissionSection() {
    auto *section = new SettingsSection(QStringLiteral("Permissions"));
    auto *group = new SettingsGroup(section);
    auto *status = new QWidget;
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(5);
    // Icon and status text stay empty until showPermission fills them.
    permissionIcon_ = new QLabel(status);
    permissionStatus_ = new QLabel(status);
    statusLayout->addWidget(permissionIcon_);
    statusLayout->addWidget(permissionStatus_);
    group->addRow(new SettingsRow(labels(qText(GeneralPaneTexts::kPermissionName)), status, group));
    group->addDivider();
    openSettingsButton_ = new QPushButton(QStringLiteral("Open System Settings\u2026"));
    openSettingsButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The click only asks for the permission. The labels change when the observed value does, for
    // instance after the refresh on returning to the program.
    connect(openSettingsButton_, &QPushButton::clicked, this,
            [this] { dependencies_.permission.requestPermission(); });
    auto *content =
        stack(group, 12,
              {new SettingsLabel(qText(GeneralPaneTexts::kPermissionDescription),
                                 SettingsTextStyle::callout, SettingsLabel::Tone::secondary),
               openSettingsButton_});
    group->addRow(new SettingsRow(labels(std::nullopt), content, group));
    section->addWidget(group);
    return section;
}

// Nothing stored counts as on.
void GeneralSettingsView::showMenuBarPreference() {
    menuBarSwitch_->setChecked(
        dependencies_.userDefaults.boolValue(kShowMenuBarItemKey).value_or(true));
}

// Three cases arise. Nothing stored acts as favorites, and a known text selects its item. An
// unknown text selects no item, shows no description and still leaves the favorites block open.
void GeneralSettingsView::showEmptySearchBehavior() {
    const auto stored = dependencies_.userDefaults.string(kEmptySearchBehaviorKey);
    // Nothing stored is the default; a text that is no behaviour shows no selection.
    const auto behavior = stored ? parseEmptySearchBehavior(*stored)
                                 : std::optional(EmptySearchBehavior::favorites);
    // In a QComboBox the index -1 means no current item.
    emptySearchMenu_->setCurrentIndex(behavior ? static_cast<int>(*behavior) : -1);
    const auto description =
        behavior ? GeneralPaneTexts::description(*behavior) : std::nullopt;
    // Without a new description the old text stays in the label, so the block does not turn blank
    // while it closes.
    if (description) {
        descriptionLabel_->setText(qText(*description));
    }
    descriptionReveal_->setRevealed(description.has_value());
    favoritesReveal_->setRevealed(!behavior || *behavior == EmptySearchBehavior::favorites);
}

void GeneralSettingsView::showSkinTone() {
    const bool on = skinTone_.isEnabled();
    customToneSwitch_->setChecked(on);
    tonePicker_->setSelection(qText(rawValue(skinTone_.customTone())));
    customSentence_->setText(qText(GeneralPaneTexts::toneSentenceStart(on)));
    // With the switch off, the examples keep the tone they last showed while their block closes.
    if (on) {
        customExamples_->setSkinTone(skinTone_.customTone());
    }
    customToneReveal_->setRevealed(on);
    defaultToneReveal_->setRevealed(!on);
}

// Reads the current value instead of taking the observer's argument, so the constructor can call
// it too.
void GeneralSettingsView::showPermission() {
    const bool granted = dependencies_.permission.isAccessibilityTrusted().value();
    permissionIcon_->setText(granted ? QStringLiteral("\u2714") : QStringLiteral("\u26A0"));
    permissionIcon_->setStyleSheet(granted ? QStringLiteral("color: #34C759;")
                                           : QStringLiteral("color: #FF9500;"));
    permissionStatus_->setText(granted ? QStringLiteral("Granted") : QStringLiteral("Required"));
    // The button is already inside a layout when this runs and so has a parent. Qt would open a
    // shown widget without a parent as a window of its own.
    openSettingsButton_->setVisible(!granted);
}

} // namespace tavlo
