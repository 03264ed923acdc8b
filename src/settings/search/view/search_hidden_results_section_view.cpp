/*
 * Shows the hidden emoji, lets the user hide more or stop hiding the selected ones, and ties a
 * switch to a stored preference. A pick in the chooser goes to askAndHide(), which leaves the
 * request pending in the model while the user is asked; answerHide() then completes or drops it.
 * The list is not edited directly: a change in the store calls update(), which rebuilds the rows
 * and the count. Model changes refresh only the selection.
 */
#include "settings/search/view/search_hidden_results_section_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "foundation/user_defaults.h"
#include "personal/hidden_emoji_store.h"
#include "settings/search/search_cat_face_option.h"
#include "ui_kit/view/emoji_text.h"
#include "ui_kit/view/settings_editable_list.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/settings_section.h"
#include "ui_kit/view/toggle_switch.h"

namespace tavlo {

namespace {

constexpr int kHiddenGlyphPixels = 20;
constexpr int kHiddenRowInset = 16;

// The view's length is passed along because its data need not be null-terminated.
QString hiddenResultsText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The model takes its references from the member inputs_, since the parameter has been moved from
// by then. This relies on inputs_ being declared ahead of model_.
SearchHiddenResultsSectionView::SearchHiddenResultsSectionView(Inputs inputs, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)), model_(inputs_.store, inputs_.customization) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsSection(tr("Hide results"), this);
    auto *group = new SettingsGroup;
    group->addRow(new SettingsRow(
        {tr("Hidden emojis"), tr("Hide individual emoji from search results and the emoji browser"),
         std::nullopt, TooltipPosition::topCenter, SettingsRowLayout::inlineLayout},
        nullptr, group));
    list_ = new SettingsEditableList({{},
                                      std::nullopt,
                                      hiddenResultsText(SearchHiddenResultsModel::kEmptyLabel),
                                      tr("Hidden emoji"),
                                      tr("Add hidden emoji"),
                                      tr("Stop hiding selected emoji"),
                                      tr("Pick an emoji to hide from search results."),
                                      false},
                                     group);
    group->addRow(list_);
    section->addWidget(group);

    // The cat-face option: its own group under the list.
    auto *catGroup = new SettingsGroup;
    catFace_ = new ToggleSwitch(hiddenResultsText(SearchCatFaceOption::kTitle));
    // Set before the click handler is connected and again whenever the key changes, so the switch
    // starts from and follows the stored value.
    catFace_->setChecked(SearchCatFaceOption::isOn(inputs_.userDefaults));
    catGroup->addRow(new SettingsRow({hiddenResultsText(SearchCatFaceOption::kTitle),
                                      hiddenResultsText(SearchCatFaceOption::kSubtitle),
                                      hiddenResultsText(SearchCatFaceOption::kTooltip),
                                      TooltipPosition::topCenter, SettingsRowLayout::inlineLayout},
                                     catFace_, catGroup));
    section->addWidget(catGroup);
    layout->addWidget(section);
    // `clicked`, not `toggled`: following the stored value must not write it back.
    connect(catFace_, &QAbstractButton::clicked, this,
            [this](bool on) { SearchCatFaceOption::setOn(inputs_.userDefaults, on); });
    catFaceConnection_ = inputs_.userDefaults.observe(SearchCatFaceOption::kKey, [this] {
        catFace_->setChecked(SearchCatFaceOption::isOn(inputs_.userDefaults));
    });

    chooser_ = new SearchEmojiChooser({inputs_.catalogue, inputs_.search, inputs_.glyph,
                                       [this] { return inputs_.store.hiddenIDs().value(); },
                                       [this](const Emoji &emoji) {
                                           // The popover is closed before the question is asked,
                                           // so the confirmation does not compete with an open
                                           // chooser.
                                           list_->setAddPopoverPresented(false);
                                           askAndHide(emoji);
                                       }});
    list_->setAddPopover(chooser_);
    list_->setOnAdd([this] {
        model_.setChooserPresented(true);
        // Clears the last query and refilters against the current hidden ids before the popover
        // appears.
        chooser_->reset();
        list_->setAddPopoverPresented(true);
    });
    connect(list_, &SettingsEditableList::addPopoverDismissed, this,
            [this] { model_.setChooserPresented(false); });
    list_->setOnRemove([this] { model_.removeSelected(); });
    connect(list_, &SettingsEditableList::selectionChanged, this,
            [this](const std::set<QString> &selection) {
                std::set<std::string> ids;
                for (const auto &id : selection) {
                    ids.insert(id.toStdString());
                }
                // The observer below writes the model's selection into the list. Comparing first
                // stops the two from answering each other without end.
                if (ids != model_.selection()) {
                    model_.setSelection(std::move(ids));
                }
            });
    storeConnection_ = inputs_.store.hiddenEmojis().observe([this](const auto &) { update(); });
    // Selecting a row changes no row content, so only the selection is copied here and the row
    // widgets are kept.
    modelConnection_ = model_.observe([this] {
        std::set<QString> selection;
        for (const auto &id : model_.selection()) {
            selection.insert(QString::fromStdString(id));
        }
        list_->setSelection(selection);
    });
    // Fills the list for the first time; later calls come from the store's observer.
    update();
}

// Hands the emoji to the model, then looks at what is pending. Nothing pending means there is
// nothing to ask. Otherwise the request must end in answerHide() or cancelPendingHide(), whichever
// way the question is put.
void SearchHiddenResultsSectionView::askAndHide(const Emoji &emoji) {
    model_.requestHide(emoji);
    const auto &pending = model_.pendingHide();
    if (!pending) {
        return;
    }
    const auto glyph = inputs_.glyph(pending->emoji);
    const auto alert = HiddenEmojiConfirmation::make(glyph, pending->facts);
    // Without an alert there is no question to show, so the request is dropped and does not stay
    // pending.
    if (!alert) {
        model_.cancelPendingHide();
        return;
    }
    // A supplied confirm function replaces the message box and answers before it returns; the box
    // answers later, through its finished signal. Both end in answerHide().
    if (inputs_.confirm) {
        answerHide(inputs_.confirm(this, *alert));
        return;
    }
    // One box at a time. alert_ is a QPointer and the box deletes itself on closing, so this
    // clears without further help.
    if (alert_) {
        return;
    }
    // Window-modal and answered through a signal: a nested event loop here would outlive this
    // pane when the window swaps panes while the alert is up.
    auto *box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(alert->title), {},
                                QMessageBox::NoButton, this);
    // The title leads with the emoji, in the colour font; the window frame draws only plain text.
    const auto title = QString::fromStdString(alert->title);
    const auto drawn = QString::fromStdString(glyph);
    // Splits the leading emoji from the words. Sizes count UTF-16 units: an emoji stored as a
    // surrogate pair has size 2, so mid(2) starts right after it. A title that does not begin with
    // the glyph is kept whole and drawn as ordinary text.
    const auto rest = title.startsWith(drawn) ? title.mid(drawn.size()) : title;
    box->setTextFormat(Qt::RichText);
    // The text is rich, so the words are escaped to show characters such as < and & as written;
    // only the bold tags and the emoji's HTML act as markup.
    box->setText(QStringLiteral("<b>") + (title.startsWith(drawn) ? emojiHtml(drawn) : QString()) +
                 rest.toHtmlEscaped() + QStringLiteral("</b>"));
    box->setInformativeText(QString::fromStdString(alert->message).toHtmlEscaped());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    auto *confirm =
        box->addButton(QString::fromStdString(alert->confirmTitle), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // finished also fires when the box is dismissed without the confirm button, and then counts as
    // a no. With `this` as context, the connection ends with the pane, so a late answer cannot
    // reach a destroyed one.
    connect(box, &QMessageBox::finished, this, [this, guarded = QPointer(box), confirm] {
        answerHide(guarded && guarded->clickedButton() == confirm);
    });
    alert_ = box;
    box->open();
}

// Does nothing if the request is no longer pending, so an answer that comes too late changes
// nothing.
void SearchHiddenResultsSectionView::answerHide(bool confirmed) {
    const auto &pending = model_.pendingHide();
    if (!pending) {
        return;
    }
    if (confirmed) {
        // `pending` refers to the model's own state, which hide() may change, so the emoji is
        // copied out first.
        const auto emoji = pending->emoji;
        model_.hide(emoji);
    } else {
        model_.cancelPendingHide();
    }
}

void SearchHiddenResultsSectionView::update() {
    std::vector<SettingsEditableList::Row> rows;
    for (const auto &emoji : inputs_.store.hiddenEmojis().value()) {
        // The builder holds its own copy of the emoji and so does not depend on the store's vector
        // or on this loop still running.
        rows.push_back({QString::fromStdString(emoji.id),
                        [this, emoji] {
                            auto *row = new QWidget;
                            auto *layout = new QHBoxLayout(row);
                            layout->setContentsMargins(kHiddenRowInset, 0, kHiddenRowInset, 0);
                            auto *glyph =
                                new QLabel(QString::fromStdString(inputs_.glyph(emoji)), row);
                            glyph->setFont(emojiFont(glyph->font(), kHiddenGlyphPixels));
                            layout->addWidget(glyph);
                            auto *name = new QLabel(QString::fromStdString(emoji.label), row);
                            // The name is shown literally, even if it contains characters that
                            // look like markup.
                            name->setTextFormat(Qt::PlainText);
                            layout->addWidget(name, 1);
                            return row;
                        },
                        QString::fromStdString(emoji.label),
                        {}});
    }
    // The rows are replaced as a whole, in the order the store holds them.
    list_->setRows(std::move(rows));
    list_->setCountLabel(QString::fromStdString(model_.countLabel()));
}

} // namespace tavlo
