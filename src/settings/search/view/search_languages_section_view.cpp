/*
 * Shows the secondary search languages and turns user actions into calls on the section model or
 * its settings store. Changes come back by observation: a new code list or enabled state runs
 * update(), which redraws the switch, reveals, rows and Add button from the store. The selection
 * takes its own path, passing both ways between the list and the model. The chooser and the row
 * menu open without blocking, so their callbacks run later, and both are tracked by pointers that
 * clear themselves when the widget is deleted.
 */
#include "settings/search/view/search_languages_section_view.h"

#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include "settings/search/search_language_settings.h"
#include "ui_kit/view/reveal.h"
#include "ui_kit/view/settings_editable_list.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_label.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/settings_section.h"
#include "ui_kit/view/toggle_switch.h"

namespace tavlo {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString languagesText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

SearchLanguagesSectionView::SearchLanguagesSectionView(SearchLanguageSettings &settings,
                                                       MotionPreference *motion, QWidget *parent)
    : QWidget(parent), model_(settings) {
    // A vertical maximum keeps the section at its content height, so spare room in the pane does
    // not stretch it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsSection(tr("Search languages"), this);
    auto *group = new SettingsGroup;
    switch_ = new ToggleSwitch(tr("Secondary languages"));
    switch_->setChecked(settings.isEnabled().value());
    group->addRow(
        new SettingsRow({tr("Secondary languages"),
                         tr("Search emojis in up to two additional languages. English "
                            "is always available as primary language."),
                         std::nullopt, TooltipPosition::topCenter, SettingsRowLayout::inlineLayout},
                        switch_, group));
    list_ = new SettingsEditableList({{},
                                      std::nullopt,
                                      languagesText(SearchLanguagesSectionModel::kEmptyLabel),
                                      tr("Secondary languages"),
                                      tr("Add language"),
                                      tr("Remove selected languages"),
                                      {},
                                      false});
    listReveal_ = new Reveal(list_, settings.isEnabled().value(), motion, group);
    group->addRow(listReveal_);
    // The divider sits in the same widget as the hint, so one Reveal shows and hides the two
    // together.
    auto *hint = new QWidget;
    auto *hintLayout = new QVBoxLayout(hint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(0);
    hintLayout->addWidget(makeSettingsDivider(hint));
    hintLayout->addWidget(new SettingsRow(
        {},
        new SettingsLabel(languagesText(SearchLanguagesSectionModel::kReorderHint),
                          SettingsTextStyle::callout, SettingsLabel::Tone::secondary),
        hint));
    hintReveal_ = new Reveal(hint, model_.showsReorderHint(), motion, group);
    group->addRow(hintReveal_);
    section->addWidget(group);
    layout->addWidget(section);

    // QAbstractButton emits clicked for a user's click but not for setChecked(), so update() can
    // set the switch without writing the value back to the store.
    connect(switch_, &QAbstractButton::clicked, this,
            [this](bool on) { model_.settings().setEnabled(on); });
    list_->setOnAdd([this] { openChooser(); });
    list_->setOnRemove([this] { model_.removeSelection(); });
    list_->setMoveRows([this](const std::vector<std::size_t> &sources, std::size_t destination) {
        // The set puts the source rows in ascending order and drops duplicates: {1, 0, 1} becomes
        // {0, 1}.
        model_.move(std::set<std::size_t>(sources.begin(), sources.end()), destination);
    });
    connect(list_, &SettingsEditableList::selectionChanged, this,
            [this](const std::set<QString> &selection) {
                std::set<std::string> codes;
                for (const auto &code : selection) {
                    codes.insert(code.toStdString());
                }
                // The comparison ends the round trip with the model observer below. Selecting "de"
                // on an empty selection differs, so the model takes it and the observer sets
                // {"de"} on the list; if the list reports that again, the codes are equal and
                // nothing more happens.
                if (codes != model_.selection()) {
                    model_.setSelection(std::move(codes));
                }
            });
    // With WidgetShortcut the Delete key acts only while the list view itself has the focus, so it
    // removes no language while the user is in another control.
    auto *remove = new QShortcut(QKeySequence::Delete, list_->listView(), nullptr, nullptr,
                                 Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] { model_.removeSelection(); });
    list_->listView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_->listView(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { showMenu(position); });

    // The parameter is generic because the two properties deliver different types. The delivered
    // value is ignored, since update() reads the whole state again.
    const auto refresh = [this](const auto &) { update(); };
    codesConnection_ = settings.codes().observe(refresh);
    enabledConnection_ = settings.isEnabled().observe(refresh);
    // Only the selection is copied here; rows and labels follow the store through update().
    modelConnection_ = model_.observe([this] {
        std::set<QString> selection;
        for (const auto &code : model_.selection()) {
            selection.insert(QString::fromStdString(code));
        }
        list_->setSelection(selection);
    });
    // The code above sets up the switch and the reveals; this first call also fills the rows, the
    // count label and the Add button's state.
    update();
}

// Rebuilds all rows from the store instead of applying a difference, so it can run after either
// kind of store change and gives the same result when repeated.
void SearchLanguagesSectionView::update() {
    // A menu's row numbers belong to the list it was opened on.
    if (menu_) {
        menu_->close();
    }
    auto &settings = model_.settings();
    switch_->setChecked(settings.isEnabled().value());
    listReveal_->setRevealed(settings.isEnabled().value());
    hintReveal_->setRevealed(model_.showsReorderHint());
    std::vector<SettingsEditableList::Row> rows;
    for (const auto &language : settings.languages()) {
        rows.push_back({QString::fromStdString(language.code),
                        [language] {
                            auto *label = new QLabel(searchLanguageLabel(language));
                            // Plain text keeps Qt from reading a name that contains markup
                            // characters as rich text.
                            label->setTextFormat(Qt::PlainText);
                            label->setContentsMargins(16, 0, 16, 0);
                            return static_cast<QWidget *>(label);
                        },
                        searchLanguageLabel(language),
                        {}});
    }
    list_->setRows(std::move(rows));
    list_->setCountLabel(QString::fromStdString(model_.countLabel()));
    list_->setAddDisabled(model_.isAddDisabled());
    list_->addButton()->setToolTip(QString::fromStdString(model_.addHelp()));
}

void SearchLanguagesSectionView::openChooser() {
    auto &settings = model_.settings();
    const auto &codes = settings.codes().value();
    // The sheet receives the chosen codes as its own set, taken at opening. A choice comes back
    // through the callback into the model, and the rows then change through the codes observer.
    chooser_ = new SearchLanguageChooserSheet(
        settings.suggestedLanguages(), SearchLanguage::all(),
        std::set<std::string>(codes.begin(), codes.end()),
        [this](const SearchLanguage &language) { model_.add(language); }, this);
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    model_.setChoosingLanguage(true);
    // QDialog emits finished for acceptance and rejection alike, so Cancel clears the flag just as
    // adding a language does.
    connect(chooser_, &QDialog::finished, this, [this] { model_.setChoosingLanguage(false); });
    chooser_->open();
}

// The position is in the list viewport's coordinates, which is why the same viewport maps it to
// the screen at the end. A click on empty space opens no menu.
void SearchLanguagesSectionView::showMenu(const QPoint &position) {
    auto *item = list_->listView()->itemAt(position);
    if (item == nullptr) {
        return;
    }
    const auto visible = list_->visibleRowIDs();
    const auto row = static_cast<std::size_t>(list_->listView()->row(item));
    if (row >= static_cast<std::size_t>(visible.size())) {
        return;
    }
    // Remove identifies its language by this code, while the move actions use the row number. A
    // right-click on the second row gives row 1, so Move Up calls moveUp(1). Those numbers stay
    // valid because update() closes the menu when the list changes.
    const auto code = visible[static_cast<qsizetype>(row)].toStdString();
    // Not exec(): a nested loop would outlive this section when the window swaps panes meanwhile.
    if (menu_) {
        menu_->close();
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu_ = menu;
    using Item = SearchLanguagesSectionModel::MenuItem;
    for (const auto entry : model_.menuItems(row)) {
        switch (entry) {
        case Item::moveUp:
            menu->addAction(tr("Move Up"), this, [this, row] { model_.moveUp(row); });
            break;
        case Item::moveDown:
            menu->addAction(tr("Move Down"), this, [this, row] { model_.moveDown(row); });
            break;
        case Item::divider:
            menu->addSeparator();
            break;
        case Item::remove:
            menu->addAction(tr("Remove"), this, [this, code] { model_.remove({code}); });
            break;
        }
    }
    // popup() returns at once and the chosen action runs later, so the actions hold copies of the
    // row and the code.
    menu->popup(list_->listView()->viewport()->mapToGlobal(position));
}

} // namespace tavlo
