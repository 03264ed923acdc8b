/*
 * Builds the About pane once, in the constructor, and afterwards changes only the software-update
 * rows. Those rows are filled by showUpdates, which runs once at the end of construction and again
 * whenever the update service notifies its observers. Clicks on the update controls only send
 * requests to the service, so the widgets follow its state rather than the click. Debug info and
 * acknowledgements both go through presentSheet, which closes the sheet it still tracks before
 * opening the next.
 */
#include "settings/view/about_settings_view.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "settings/about_update_rows.h"
#include "settings/settings_services.h"
#include "settings/view/settings_text.h"
#include "ui_kit/view/about_app_icon_button.h"
#include "ui_kit/view/privacy_control.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_label.h"
#include "ui_kit/view/settings_pane.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/settings_section.h"
#include "ui_kit/view/toggle_switch.h"

namespace tavlo {

namespace {

constexpr int kIconSize = 96;

// An empty subtitle counts as present, unlike nullopt. The updates row starts with one, and
// showUpdates replaces it with the real text.
SettingsRow::Labels inlineLabels(QString title, QString subtitle) {
    return {std::move(title), std::move(subtitle), std::nullopt, TooltipPosition::topCenter,
            SettingsRowLayout::inlineLayout};
}

} // namespace

// Sections are added in reading order, and the optional ones are simply skipped. The click
// handlers read dependencies_ through this when they run, because the parameter has already been
// moved from by the time the body starts.
AboutSettingsView::AboutSettingsView(Dependencies dependencies, QWidget *parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *pane = new SettingsPane(dependencies_.mainQueue);
    outer->addWidget(makeScrollingSettingsPane(pane, this));
    pane->addSection(makeHeader());
    pane->addSection(makeUpdatesSection());

    if (dependencies_.consent != nullptr) {
        auto *privacy = new SettingsSection(QStringLiteral("Privacy"));
        privacy->addWidget(new PrivacyControl(*dependencies_.consent, dependencies_.motion, privacy));
        pane->addSection(privacy);
    }

    if (dependencies_.makeDebugInfoSheet) {
        auto *troubleshooting = new SettingsSection(QStringLiteral("Troubleshooting"));
        auto *group = new SettingsGroup(troubleshooting);
        auto *button = new QPushButton(QStringLiteral("Show Debug Info\u2026"));
        // A new sheet is built on each click. It is made without a parent because presentSheet
        // hands it to the dialog it creates.
        connect(button, &QPushButton::clicked, this, [this] {
            presentSheet(dependencies_.makeDebugInfoSheet(nullptr), QStringLiteral("Debug Info"));
        });
        group->addRow(new SettingsRow(
            inlineLabels(QStringLiteral("Debug info"),
                         QStringLiteral("A report of what Tavlo saw recently, to paste into a bug "
                                        "report.")),
            button, group));
        troubleshooting->addWidget(group);
        pane->addSection(troubleshooting);
    }

    acknowledgementsButton_ = new QPushButton(QStringLiteral("Acknowledgements"));
    acknowledgementsButton_->setFlat(true);
    acknowledgementsButton_->setCursor(Qt::PointingHandCursor);
    auto font = settingsFont(acknowledgementsButton_->font(), SettingsTextStyle::caption);
    font.setUnderline(true);
    acknowledgementsButton_->setFont(font);
    connect(acknowledgementsButton_, &QPushButton::clicked, this, [this] {
        presentSheet(new AcknowledgementsSheet(dependencies_.acknowledgementsPath),
                     QStringLiteral("Acknowledgements"));
    });
    auto *footer = new QWidget;
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 4, 0, 0);
    // Equal stretches on both sides keep the button centred at any pane width.
    footerLayout->addStretch(1);
    footerLayout->addWidget(acknowledgementsButton_);
    footerLayout->addStretch(1);
    pane->addSection(footer);

    // This has to come after makeUpdatesSection, since showUpdates uses the row, button, block and
    // switch created there without checking them. The direct call fills in the first state, so the
    // button does not stay without text until a notification comes.
    updatesConnection_ = dependencies_.updates.observe([this] { showUpdates(); });
    showUpdates();
}

QWidget *AboutSettingsView::makeHeader() {
    auto *header = new QWidget;
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(14);
    auto *icon = new AboutAppIconButton(kIconSize, dependencies_.keycapSound, header);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *name = new SettingsLabel(QStringLiteral("Tavlo"), SettingsTextStyle::title,
                                   SettingsLabel::Tone::primary, header, false);
    name->setAlignment(Qt::AlignCenter);
    releaseLine_ = new SettingsLabel(
        qText(AboutUpdateRows::releaseLine(dependencies_.displayLabel, dependencies_.build)),
        SettingsTextStyle::callout, SettingsLabel::Tone::secondary, header, false);
    releaseLine_->setAlignment(Qt::AlignCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    names->addWidget(name);
    names->addWidget(releaseLine_);
    layout->addLayout(names);
    // The name is composed from the label's own text, so releaseLine_ must already exist here.
    header->setAccessibleName(QStringLiteral("Tavlo ") + releaseLine_->text());
    return header;
}

QWidget *AboutSettingsView::makeUpdatesSection() {
    auto *section = new SettingsSection(QStringLiteral("Updates"));
    auto *group = new SettingsGroup(section);
    updateButton_ = new QPushButton;
    connect(updateButton_, &QPushButton::clicked, this, [this] {
        // The state is read again at the moment of the click, not remembered from the last
        // showUpdates. In a state where the button does not stand for a check, the click does
        // nothing.
        if (AboutUpdateRows::buttonChecks(dependencies_.updates.state())) {
            dependencies_.updates.checkForUpdates();
        }
    });
    updateRow_ = new SettingsRow(inlineLabels(QStringLiteral("Software updates"), QString()),
                                 updateButton_, group);
    group->addRow(updateRow_);

    // The divider and the switch row share one container, so showUpdates can hide both with one
    // call and no stray divider remains.
    automaticBlock_ = new QWidget(group);
    auto *block = new QVBoxLayout(automaticBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(0);
    block->addWidget(makeSettingsDivider(automaticBlock_));
    automaticSwitch_ = new ToggleSwitch(QStringLiteral("Install updates automatically"));
    // The click only passes the wish on; showUpdates sets the switch from the value the service
    // returns.
    connect(automaticSwitch_, &ToggleSwitch::clicked, this,
            [this](bool on) { dependencies_.updates.setAutomaticallyDownloadsUpdates(on); });
    block->addWidget(new SettingsRow(
        inlineLabels(QStringLiteral("Install updates automatically"),
                     QStringLiteral("Downloads updates in the background and installs them when "
                                    "Tavlo quits or your computer restarts.")),
        automaticSwitch_, automaticBlock_));
    group->addRow(automaticBlock_);
    section->addWidget(group);
    return section;
}

// The texts, the button and the visibility of the automatic block all derive from one snapshot of
// the state, so they cannot disagree with each other.
void AboutSettingsView::showUpdates() {
    const auto state = dependencies_.updates.state();
    const auto rows = AboutUpdateRows::make(state);
    updateRow_->setTitle(qText(rows.title));
    updateRow_->setSubtitle(qText(rows.subtitle));
    updateButton_->setText(qText(rows.buttonLabel));
    updateButton_->setEnabled(rows.buttonIsEnabled);
    updateButton_->setDefault(rows.buttonIsProminent);
    automaticBlock_->setVisible(rows.showsAutomaticInstallRow);
    // The switch shows what the update driver reports back, not what was asked for.
    automaticSwitch_->setChecked(dependencies_.updates.automaticallyDownloadsUpdates());
}

// Takes ownership of content, which must not be null: it becomes a child of the dialog and is
// destroyed with it when the dialog closes.
void AboutSettingsView::presentSheet(QWidget *content, const QString &title) {
    // sheet_ is a QPointer, so it is null again once an earlier dialog has been deleted, and only
    // a living one is closed here.
    if (sheet_) {
        sheet_->close();
    }
    auto *dialog = new QDialog(this);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(dialog);
    layout->addWidget(content);
    // The sheet's own "Done" closes the dialog.
    for (auto *button : content->findChildren<QPushButton *>()) {
        // The match is on the exact visible text and is made once, across all nested buttons. A
        // button that is renamed, or added to the sheet later, is not connected.
        if (button->text() == QStringLiteral("Done")) {
            connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
        }
    }
    sheet_ = dialog;
    // open() returns at once and shows the dialog window-modal, so no nested event loop runs
    // inside the click handler.
    dialog->open();
}

} // namespace tavlo
