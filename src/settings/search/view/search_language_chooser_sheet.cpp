/*
 * Lets the user search a list of languages and add one. SearchLanguageChooserList, built afresh
 * from the query by currentList(), decides what is listed, which row is chosen and whether it can
 * be added; the sheet draws the result. rowOfItem_ runs parallel to the list items and links each
 * back to its row, with an empty entry for headings. selection_ holds the choice, and commit() is
 * the way out for the button, Return and a double-click.
 */
#include "settings/search/view/search_language_chooser_sheet.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_kit/view/settings_style.h"

namespace tavlo {

// Gives both names, as in "German  Deutsch", unless they are equal: "English" is not repeated.
QString searchLanguageLabel(const SearchLanguage &language) {
    const auto english = QString::fromStdString(language.englishName());
    const auto native = QString::fromStdString(language.nativeName());
    return native == english ? english : english + QStringLiteral("  ") + native;
}

SearchLanguageChooserSheet::SearchLanguageChooserSheet(
    std::vector<SearchLanguage> suggested, std::vector<SearchLanguage> all,
    std::set<std::string> added, std::function<void(const SearchLanguage &)> onAdd, QWidget *parent)
    : QDialog(parent), suggested_(std::move(suggested)), all_(std::move(all)),
      added_(std::move(added)), onAdd_(std::move(onAdd)), field_(new QLineEdit(this)),
      list_(new QListWidget(this)), add_(new QPushButton(tr("Add"), this)) {
    setWindowTitle(tr("Add a secondary language"));
    setFixedSize(kSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto *title = new QLabel(tr("Add a secondary language"), this);
    title->setFont(settingsFont(font(), SettingsTextStyle::headline));
    layout->addWidget(title);
    field_->setPlaceholderText(tr("Search"));
    field_->setAccessibleName(tr("Search"));
    field_->setFixedHeight(28);
    // The keyboard focus stays in the search field, so eventFilter() sees its arrow, Return and
    // Escape keys before the field and the dialog do.
    field_->installEventFilter(this);
    layout->addWidget(field_);
    list_->setAccessibleName(tr("Languages"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(cancel);
    add_->setDefault(true);
    buttons->addWidget(add_);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, [this] { commit(); });
    connect(field_, &QLineEdit::textChanged, this, [this] {
        // A new query drops the old choice for the top row of the new results. This has to precede
        // rebuild(), which ends by showing selection_.
        selection_ = currentList().topRow();
        rebuild();
    });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Headings and languages already added are ignored, and the earlier choice stays in force.
        // The bounds check also covers row -1, which Qt reports when no item is current.
        if (row >= 0 && static_cast<std::size_t>(row) < rowOfItem_.size() && rowOfItem_[row] &&
            !rowOfItem_[row]->isAdded) {
            selection_ = rowOfItem_[row];
            add_->setEnabled(true);
        }
    });
    // A double-click on a heading or an added language does nothing; on another row it chooses and
    // adds in one step.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const auto &row = rowOfItem_[static_cast<std::size_t>(list_->row(item))];
        if (row && !row->isAdded) {
            selection_ = row;
            commit();
        }
    });
    // The first fill is done by hand, because textChanged has not fired yet.
    selection_ = currentList().topRow();
    rebuild();
    field_->setFocus();
}

// Built anew at each call, so it reflects the text now in the field and there is no cached list to
// keep current.
SearchLanguageChooserList SearchLanguageChooserSheet::currentList() const {
    return SearchLanguageChooserList(field_->text().toStdString(), suggested_, all_, added_);
}

void SearchLanguageChooserSheet::setQuery(const QString &query) { field_->setText(query); }

// Each item added to list_ needs exactly one entry in rowOfItem_, in the same order. With two
// suggestions, item 0 is a heading, 1 and 2 are languages, 3 is the second heading and 4 the first
// of all languages, so rowOfItem_[4] must hold that one.
void SearchLanguageChooserSheet::rebuild() {
    const auto chooser = currentList();
    // Clearing and filling the list moves its current row. Without the blocker, the handler would
    // run while items and rowOfItem_ disagree and could overwrite selection_.
    const QSignalBlocker blocker(list_);
    list_->clear();
    rowOfItem_.clear();
    const auto header = [this](const QString &text) {
        auto *item = new QListWidgetItem(text, list_);
        // No flags: a heading can be neither selected nor activated.
        item->setFlags(Qt::NoItemFlags);
        item->setFont(settingsFont(font(), SettingsTextStyle::caption));
        rowOfItem_.emplace_back(std::nullopt);
    };
    const auto addRows = [this](const std::vector<SearchLanguageChooserList::Row> &rows) {
        for (const auto &row : rows) {
            auto text = searchLanguageLabel(row.language);
            if (row.isAdded) {
                text += QStringLiteral("  \u2713");
            }
            auto *item = new QListWidgetItem(text, list_);
            if (row.isAdded) {
                // Enabled but not selectable, so an added language stays visible and readable
                // without becoming a choice.
                item->setFlags(Qt::ItemIsEnabled);
                item->setForeground(palette().color(QPalette::PlaceholderText));
                item->setData(Qt::AccessibleDescriptionRole, tr("Added"));
            }
            rowOfItem_.emplace_back(row);
        }
    };
    // Both headings depend on there being suggestions; without them the languages stand alone,
    // with no heading.
    if (!chooser.suggested().empty()) {
        header(tr("Suggested"));
        addRows(chooser.suggested());
        header(tr("All languages"));
    }
    addRows(chooser.all());
    if (chooser.isEmpty()) {
        auto *item =
            new QListWidgetItem(tr("No Results for \u201C%1\u201D").arg(field_->text()), list_);
        item->setFlags(Qt::NoItemFlags);
        // The message line needs an empty entry too, to keep the two lists the same length.
        rowOfItem_.emplace_back(std::nullopt);
    }
    showSelection();
}

// Draws selection_ without changing it. Signals are blocked so that setting the current row does
// not come back through the handler as a user's choice.
void SearchLanguageChooserSheet::showSelection() {
    const QSignalBlocker blocker(list_);
    list_->clearSelection();
    add_->setEnabled(selection_.has_value());
    if (!selection_) {
        return;
    }
    for (std::size_t index = 0; index < rowOfItem_.size(); ++index) {
        // selection_ has a value here, so the empty entries of headings never match. A language
        // that is both suggested and listed below is shown at the first equal row.
        if (rowOfItem_[index] == selection_) {
            list_->setCurrentRow(static_cast<int>(index));
            list_->scrollToItem(list_->item(static_cast<int>(index)));
            return;
        }
    }
}

// The step is worked out on the chooser's rows and not on list items, so headings are not counted
// as positions.
void SearchLanguageChooserSheet::moveSelection(int delta) {
    selection_ = currentList().movedSelection(selection_, delta);
    showSelection();
}

void SearchLanguageChooserSheet::commit() {
    // A second call after a successful one is ignored. The dereference below relies on canCommit()
    // refusing an empty selection.
    if (committed_ || !currentList().canCommit(selection_)) {
        return;
    }
    // Set before the callback, so a commit triggered while onAdd_ runs cannot add the language
    // twice.
    committed_ = true;
    if (onAdd_) {
        onAdd_(selection_->language);
    }
    accept();
}

bool SearchLanguageChooserSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveSelection(key == Qt::Key_Down ? 1 : -1);
            // Returning true consumes the key. For Return this keeps the dialog's default button
            // from acting on the same press.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commit();
            return true;
        }
        // The first Escape empties the search; with the field already empty the key passes on, and
        // the dialog closes as usual.
        if (key == Qt::Key_Escape && !field_->text().isEmpty()) {
            field_->clear();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tavlo
