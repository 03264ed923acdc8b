/*
 * Offers emoji in a grid and hands the chosen one to its owner. Every change of the query leads to
 * refresh(), which fills offered_ from the catalogue or the search, leaves out excluded ids and
 * rebuilds the grid from it. Item n of the grid always stands for offered_[n], and clicks,
 * activation and Return rely on that to find their emoji.
 */
#include "settings/search/view/search_emoji_chooser.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "ui_kit/view/emoji_text.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

namespace {

constexpr int kCell = 36;
constexpr int kChooserGlyphPixels = 24;

} // namespace

SearchEmojiChooser::SearchEmojiChooser(Inputs inputs, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)), field_(new QLineEdit(this)),
      grid_(new QListWidget(this)), empty_(new QLabel(tr("Try a different search."), this)) {
    setFixedSize(kSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    field_->setPlaceholderText(tr("Search"));
    field_->setAccessibleName(tr("Search"));
    field_->setClearButtonEnabled(true);
    layout->addWidget(field_);
    grid_->setViewMode(QListView::IconMode);
    grid_->setUniformItemSizes(true);
    grid_->setGridSize({kCell, kCell});
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setFont(emojiFont(grid_->font(), kChooserGlyphPixels));
    layout->addWidget(grid_, 1);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(settingsFont(font(), SettingsTextStyle::callout));
    empty_->setPalette(palette());
    layout->addWidget(empty_, 1);
    empty_->hide();

    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!offered_.empty()) {
            // currentRow() is -1 when no item is current; max() turns that into 0, so Return takes
            // the first emoji offered.
            const auto row = std::max(grid_->currentRow(), 0);
            choose(offered_[static_cast<std::size_t>(row)]);
        }
    });
    connect(grid_, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        choose(offered_[static_cast<std::size_t>(grid_->row(item))]);
    });
    connect(grid_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        choose(offered_[static_cast<std::size_t>(grid_->row(item))]);
    });
    refresh();
}

void SearchEmojiChooser::setQuery(const QString &query) {
    // Setting the same text emits no textChanged, so the refresh has to be asked for.
    if (query == field_->text()) {
        refresh(); // what may be offered changes with the hidden list
    } else {
        field_->setText(query);
    }
}

// clear() triggers a refresh only if there was text. The explicit one covers a field that was
// already empty, where the excluded ids may have changed since the last showing.
void SearchEmojiChooser::reset() {
    field_->clear();
    refresh();
    field_->setFocus();
}

void SearchEmojiChooser::choose(const Emoji &emoji) {
    if (inputs_.onSelect) {
        inputs_.onSelect(emoji);
    }
}

void SearchEmojiChooser::refresh() {
    const auto excluded = inputs_.excluded ? inputs_.excluded() : std::set<std::string>{};
    offered_.clear();
    const auto query = field_->text().toStdString();
    if (query.empty()) {
        for (const auto &emoji : inputs_.catalogue) {
            if (!excluded.contains(emoji.id)) {
                offered_.push_back(emoji);
            }
        }
    } else if (inputs_.search) {
        // A catalogue of 12 gives a limit of 30, one of 1000 gives 1000. Exclusion happens after
        // the search, so fewer emoji than the limit may remain.
        const auto limit = std::max(inputs_.catalogue.size(), kMinimumLimit);
        for (const auto &result : inputs_.search(query, limit)) {
            if (!excluded.contains(result.emoji.id)) {
                offered_.push_back(result.emoji);
            }
        }
    }
    // Painting is held back while the items are replaced, so the grid is not redrawn for each one.
    grid_->setUpdatesEnabled(false);
    grid_->clear();
    for (const auto &emoji : offered_) {
        auto *item = new QListWidgetItem(QString::fromStdString(inputs_.glyph(emoji)), grid_);
        item->setTextAlignment(Qt::AlignCenter);
        item->setToolTip(QString::fromStdString(emoji.label));
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(emoji.label));
    }
    grid_->setUpdatesEnabled(true);
    // Makes the first result current, so Return works straight after typing.
    if (!offered_.empty()) {
        grid_->setCurrentRow(0);
    }
    grid_->setVisible(!offered_.empty());
    // With an empty query and nothing to offer, both the grid and the message stay hidden, as no
    // search has failed.
    empty_->setVisible(offered_.empty() && !query.empty());
}

} // namespace tavlo
