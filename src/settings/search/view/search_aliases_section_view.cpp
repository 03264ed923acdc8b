/*
 * Builds the aliases list and keeps it in step with two sources, the alias store and the section
 * model. User actions such as adding, typing, renaming or removing go into the model. Changes in
 * the model or the store come back through scheduleUpdate(), which posts one update() to the main
 * queue however many changes arrive in that turn. update() compares a signature of the rows with
 * the last one, has the list rebuild its rows only if they differ, then applies the count,
 * selection and focus. The row widgets are made by makeRow(), which also records each editing
 * field in fields_ so that update() can focus it.
 */
#include "settings/search/view/search_aliases_section_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>

#include "foundation/main_queue.h"
#include "personal/hidden_emoji_store.h"
#include "settings/settings_navigation.h"
#include "ui_kit/view/emoji_text.h"
#include "ui_kit/view/settings_editable_list.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/settings_section.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

namespace {

constexpr int kGlyphPixels = 20;
constexpr int kRowInset = 16;

// Passes the length explicitly because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The name of an alias's row and field, for screen readers.
QString aliasLabel(const Emoji &emoji) {
    return SearchAliasesSectionView::tr("Alias for ") + QString::fromStdString(emoji.label);
}

} // namespace

// model_ is built from inputs_, not from the moved-from parameter, so inputs_ has to stay declared
// before model_ in the class.
SearchAliasesSectionView::SearchAliasesSectionView(Inputs inputs, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)), model_(inputs_.store, inputs_.mainQueue) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsSection(tr("Aliases"), this);
    auto *group = new SettingsGroup;
    rejection_ = new QLabel;
    rejection_->setWordWrap(true);
    rejection_->setFont(settingsFont(font(), SettingsTextStyle::caption));
    auto red = rejection_->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    rejection_->setPalette(red);
    group->addRow(new SettingsRow({tr("Custom aliases"),
                                   tr("Give the emoji you use often a word of your own. If your "
                                      "search exactly matches an alias, it will show up first."),
                                   std::nullopt, TooltipPosition::topCenter,
                                   SettingsRowLayout::stackedLayout},
                                  rejection_, group));
    list_ = new SettingsEditableList({{},
                                      std::nullopt,
                                      qs(SearchAliasesSectionModel::kEmptyLabel),
                                      tr("Custom aliases"),
                                      tr("Add alias"),
                                      tr("Remove selected aliases"),
                                      tr("Pick an emoji, then type the alias for it."),
                                      false},
                                     group);
    group->addRow(list_);
    section->addWidget(group);
    layout->addWidget(section);

    // The hidden ids are read each time the chooser refreshes, so an emoji hidden elsewhere in the
    // meantime is left out the next time the chooser opens.
    chooser_ = new SearchEmojiChooser({inputs_.catalogue, inputs_.search, inputs_.glyph,
                                       [this] { return inputs_.hidden.hiddenIDs().value(); },
                                       [this](const Emoji &emoji) {
                                           list_->setAddPopoverPresented(false);
                                           model_.beginDraft(emoji);
                                       }});
    list_->setAddPopover(chooser_);
    // The chooser is reset before it is shown, so it opens on an empty query and not on the last
    // search.
    list_->setOnAdd([this] {
        model_.setChooserPresented(true);
        chooser_->reset();
        list_->setAddPopoverPresented(true);
    });
    connect(list_, &SettingsEditableList::addPopoverDismissed, this,
            [this] { model_.setChooserPresented(false); });
    list_->setOnRemove([this] { model_.removeSelection(); });
    // The list identifies rows by QString and the model by std::string, so ids are copied across
    // here and for the selection in both directions.
    list_->setPrimaryAction([this](const std::set<QString> &ids) {
        std::set<std::string> chosen;
        for (const auto &id : ids) {
            chosen.insert(id.toStdString());
        }
        model_.beginRename(chosen);
    });
    connect(list_, &SettingsEditableList::selectionChanged, this,
            [this](const std::set<QString> &selection) {
                std::set<std::string> ids;
                for (const auto &id : selection) {
                    ids.insert(id.toStdString());
                }
                // update() pushes the model's selection into the list. Should the list report that
                // back, the sets are equal here and the round trip ends.
                if (ids != model_.selection()) {
                    model_.setSelection(std::move(ids));
                }
            });

    // Both sources share one scheduled update, so an action that changes the store and the model
    // redraws once.
    modelConnection_ = model_.observe([this] { scheduleUpdate(); });
    storeConnection_ = inputs_.store.aliases().observe([this](const auto &) { scheduleUpdate(); });
    pendingConnection_ = inputs_.navigation.pendingAliasEmoji.observe(
        [this](const auto &) { model_.consumePendingAlias(inputs_.navigation.pendingAliasEmoji); });
    // The observer above covers later requests; this call picks up one made before the view
    // existed. It comes before update() so that the draft is in the first set of rows.
    model_.consumePendingAlias(inputs_.navigation.pendingAliasEmoji);
    update();
}

// Null in two cases: no field was registered under the id, or the registered one has since been
// deleted and its QPointer has cleared itself.
AliasNameField *SearchAliasesSectionView::field(const std::string &id) const {
    const auto found = fields_.find(id);
    return found == fields_.end() ? nullptr : found->second.data();
}

// Merges changes: with three in one turn, the first sets updatePosted_ and posts, the other two
// return at once, and the single task draws the state left by the last.
void SearchAliasesSectionView::scheduleUpdate() {
    if (updatePosted_) {
        return;
    }
    updatePosted_ = true;
    // The task can run after the view is destroyed. Only the view owns alive_, so an expired
    // pointer means that `this` must not be touched, and the check has to come before
    // updatePosted_ is read.
    inputs_.mainQueue.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && updatePosted_) {
            update();
        }
    });
}

// update() clears updatePosted_, so a task still waiting in the queue finds the flag down and does
// nothing.
void SearchAliasesSectionView::updateNow() { update(); }

// Called from the row builders handed to the list. An editing row gets a text field, any other a
// label; isDraft decides whether the keys and typed text go to the model's draft or to its rename.
QWidget *SearchAliasesSectionView::makeRow(const Emoji &emoji, const std::string &id,
                                           const std::string &alias, bool editing, bool isDraft) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowInset, 0, kRowInset, 0);
    auto *glyph = new QLabel(QString::fromStdString(inputs_.glyph(emoji)), row);
    glyph->setFont(emojiFont(glyph->font(), kGlyphPixels));
    glyph->setAccessibleName(QString::fromStdString(emoji.label));
    layout->addWidget(glyph);
    const auto label = aliasLabel(emoji);
    if (editing) {
        AliasNameField::Actions actions;
        if (isDraft) {
            actions.onCommit = [this] { model_.commitDraft(); };
            actions.onCancel = [this] { model_.cancelDraft(); };
        } else {
            actions.onCommit = [this, id] { model_.commitRename(id); };
            actions.onCancel = [this] { model_.cancelRename(); };
        }
        // Clears the model's focus only while it still names this row. If the model has already
        // moved on to another alias, a late report from this field must not take that focus away.
        actions.onFocusLost = [this, id] {
            if (model_.focusedAliasID() == id) {
                model_.setFocusedAliasID(std::nullopt);
            }
        };
        // After Return the field runs this from a zero timer, when the view and the list may be
        // gone. It therefore captures a guarded list pointer and not `this`.
        actions.focusList = [list = QPointer<SettingsEditableList>(list_)] {
            if (list) {
                list->listView()->setFocus();
            }
        };
        auto *field = new AliasNameField(QString::fromStdString(alias), actions, row);
        field->setAccessibleName(label);
        // textEdited fires for the user's typing but not for setText(), so filling the field from
        // code never writes to the model.
        connect(field, &QLineEdit::textEdited, this, [this, isDraft](const QString &text) {
            if (isDraft) {
                model_.setDraftText(text.toStdString());
            } else {
                model_.setDraftAlias(text.toStdString());
            }
        });
        fields_[id] = field;
        layout->addWidget(field, 1);
    } else {
        auto *text = new QLabel(QString::fromStdString(alias), row);
        // An alias is free text: without this, one such as <b>x</b> could be drawn as markup.
        text->setTextFormat(Qt::PlainText);
        text->setAccessibleName(label);
        text->setAccessibleDescription(tr("Double-click to edit"));
        layout->addWidget(text, 1);
    }
    return row;
}

void SearchAliasesSectionView::update() {
    // Lowered first, so a change raised while this update runs can post another one.
    updatePosted_ = false;
    rejection_->setText(QString::fromStdString(model_.rejectionMessage()));
    rejection_->setVisible(model_.rejection().has_value());

    // Rows are rebuilt only when what they show changes, never for a typed letter.
    std::string signature;
    const auto &entries = inputs_.store.aliases().value();
    for (const auto &entry : entries) {
        // The separators keep neighbouring values apart: id "a" with alias "bc" and id "ab" with
        // alias "c" would otherwise both give "abc" and hide a change.
        signature += entry.id + '\x1f' + entry.alias + '\x1f' + entry.emoji.id + '\x1e';
    }
    const auto &draft = model_.draft();
    // Of the draft and the rename only the ids go in, not the text being typed. Starting or ending
    // an edit therefore changes the signature, while a key press does not and the field keeps its
    // cursor.
    signature += draft ? draft->id : std::string();
    signature += '\x1d' + model_.editingAliasID().value_or("");
    if (signature != rowsSignature_) {
        rowsSignature_ = signature;
        // Rebuilding removes a field that may hold the focus. Unless it is quiet, its focus-out
        // would clear the model's focused id, and the new field would not be focused at the end.
        for (auto &[id, field] : fields_) {
            if (field) {
                field->setQuiet(true);
            }
        }
        // Emptied before setRows(), because the builders register the new fields under the same
        // ids.
        fields_.clear();
        std::vector<SettingsEditableList::Row> rows;
        for (const auto &entry : entries) {
            const bool editing = model_.editingAliasID() == entry.id;
            rows.push_back({QString::fromStdString(entry.id),
                            [this, entry, editing] {
                                // The entry is captured by value, so the builder does not depend
                                // on the store's vector. The rename text is read from the model
                                // when the builder runs, which keeps what has been typed so far.
                                return makeRow(entry.emoji, entry.id,
                                               editing ? model_.draftAlias() : entry.alias, editing,
                                               false);
                            },
                            aliasLabel(entry.emoji), QString::fromStdString(entry.alias)});
        }
        if (draft) {
            rows.push_back({QString::fromStdString(draft->id),
                            [this, draft = *draft] {
                                return makeRow(draft.emoji, draft.id, draft.text, true, true);
                            },
                            aliasLabel(draft->emoji), QString::fromStdString(draft->text)});
        }
        list_->setRows(std::move(rows));
    }
    // From here on the steps run even when the rows were kept, since count, selection and focus
    // are not part of the signature. They follow setRows() so that new rows and fields can be
    // found.
    list_->setCountLabel(QString::fromStdString(model_.countLabel()));
    std::set<QString> selection;
    for (const auto &id : model_.selection()) {
        selection.insert(QString::fromStdString(id));
    }
    list_->setSelection(selection);
    if (const auto &focused = model_.focusedAliasID()) {
        // A field that already has the focus is left alone; an id without a field on screen is
        // ignored.
        if (auto *field = this->field(*focused); field != nullptr && !field->hasFocus()) {
            field->setFocus();
        }
    }
}

} // namespace tavlo
