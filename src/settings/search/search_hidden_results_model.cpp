/*
 * Keeps the state of the hidden-emoji list and passes its edits on. A picked emoji enters through
 * requestHide, which hides it at once or parks it in pendingHide_ until hide or cancelPendingHide
 * settles it. Observers are notified last, so they see the finished state.
 */
#include "settings/search/search_hidden_results_model.h"

#include <utility>

#include "personal/hidden_emoji_store.h"

namespace tavlo {

SearchHiddenResultsModel::SearchHiddenResultsModel(HiddenEmojiStore &store,
                                                   EmojiCustomizing &customization)
    : store_(store), customization_(customization) {}

std::string SearchHiddenResultsModel::countLabel() const {
    return std::to_string(store_.hiddenEmojis().value().size()) + " hidden";
}

void SearchHiddenResultsModel::setSelection(std::set<std::string> selection) {
    selection_ = std::move(selection);
    notify();
}

void SearchHiddenResultsModel::setChooserPresented(bool presented) {
    isChooserPresented_ = presented;
    notify();
}

void SearchHiddenResultsModel::requestHide(const Emoji &emoji) {
    isChooserPresented_ = false;
    const auto facts = customization_.facts(emoji);
    // Without a favorite or an alias, hiding drops nothing else, so no confirmation is needed.
    if (!facts.isFavorite && facts.aliasCount < 1) {
        hide(emoji);
        return;
    }
    pendingHide_ = PendingHide{emoji, facts};
    notify();
}

void SearchHiddenResultsModel::hide(const Emoji &emoji) {
    customization_.hide(emoji);
    // The newly hidden emoji becomes the whole selection.
    selection_ = {emoji.id};
    pendingHide_.reset();
    isChooserPresented_ = false;
    notify();
}

void SearchHiddenResultsModel::cancelPendingHide() {
    pendingHide_.reset();
    notify();
}

void SearchHiddenResultsModel::removeSelected() {
    // Has to come before the clear, which would leave nothing to unhide.
    store_.unhide(selection_);
    selection_.clear();
    notify();
}

} // namespace tavlo
