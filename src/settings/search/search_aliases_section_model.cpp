/*
 * Holds the editing state of the alias list: one unsaved draft row, one entry being renamed, the
 * selection, the focused field and the last rejection. Saved entries live in the store, and edits
 * reach it only on commit or removal. Starting a draft or rename posts the focus to its row;
 * losing that focus, or an explicit commit, writes the text, and cancelling drops it. Methods that
 * change state end by notifying observers.
 */
#include "settings/search/search_aliases_section_model.h"

#include <utility>

#include "foundation/main_queue.h"
#include "foundation/text.h"
#include "foundation/uuid.h"

namespace tavlo {

SearchAliasesSectionModel::SearchAliasesSectionModel(CustomAliasStore &store, MainQueue &mainQueue)
    : store_(store), mainQueue_(mainQueue) {}

std::string SearchAliasesSectionModel::rejectionMessage() const {
    return rejection_ ? CustomAliasStore::message(*rejection_) : std::string();
}

// The draft takes up a row but is not saved yet, so it counts here and not in countLabel().
std::size_t SearchAliasesSectionModel::rowCount() const {
    return store_.aliases().value().size() + (draft_ ? 1 : 0);
}

std::string SearchAliasesSectionModel::countLabel() const {
    const auto count = store_.aliases().value().size();
    return std::to_string(count) + (count == 1 ? " alias" : " aliases");
}

void SearchAliasesSectionModel::setSelection(std::set<std::string> selection) {
    selection_ = std::move(selection);
    notify();
}

void SearchAliasesSectionModel::setChooserPresented(bool presented) {
    isChooserPresented_ = presented;
    notify();
}

void SearchAliasesSectionModel::setDraftText(std::string text) {
    if (draft_) {
        draft_->text = std::move(text);
        notify();
    }
}

void SearchAliasesSectionModel::setDraftAlias(std::string text) {
    draftAlias_ = std::move(text);
    notify();
}

void SearchAliasesSectionModel::setFocusedAliasID(std::optional<std::string> id) {
    // The old focus is kept as a copy because the commit below resets the members while still
    // needing the id. Setting the same focus again neither notifies nor commits.
    const auto old = std::exchange(focusedAliasID_, std::move(id));
    if (old == focusedAliasID_) {
        return;
    }
    notify();
    if (!old) {
        return;
    }
    // Return and Escape leave the editing form before they drop the focus, so only a focus that
    // moved away by itself (Tab, a click elsewhere) commits here.
    if (editingAliasID_ == old) {
        commitRename(*old);
    } else if (draft_ && draft_->id == *old) {
        commitDraft();
    }
}

void SearchAliasesSectionModel::postFocus(std::string id) {
    // The task may run after this model is gone, so it checks the weak pointer before touching any
    // member. It sets the focus directly, bypassing setFocusedAliasID(), so arriving focus does
    // not commit anything.
    mainQueue_.post([this, alive = std::weak_ptr<bool>(alive_), id = std::move(id)] {
        if (alive.expired()) {
            return;
        }
        focusedAliasID_ = id;
        notify();
    });
}

void SearchAliasesSectionModel::consumePendingAlias(
    Property<std::optional<Emoji>> &pendingAliasEmoji) {
    const auto pending = pendingAliasEmoji.value();
    if (!pending) {
        return;
    }
    // The request is emptied before it is acted on, so it starts one draft and is not consumed
    // again.
    pendingAliasEmoji.set(std::nullopt);
    beginDraft(*pending);
    // This must follow beginDraft(), which sets the source to settings.
    draftSource_ = AnalyticsSource::emojiMenu;
    notify();
}

void SearchAliasesSectionModel::beginDraft(const Emoji &emoji) {
    isChooserPresented_ = false;
    rejection_.reset();
    draftSource_ = AnalyticsSource::settings;
    // The draft gets its own id so that selection and focus can point at its row before the store
    // has an entry for it.
    draft_ = Draft{makeUuidV4(), emoji, {}};
    selection_ = {draft_->id};
    postFocus(draft_->id);
    notify();
}

void SearchAliasesSectionModel::commitDraft() {
    if (!draft_) {
        return;
    }
    // The draft row goes whatever the outcome; a refused text is not kept.
    auto draft = std::move(*draft_);
    // Taking the draft out before the store changes keeps rowCount() from counting both it and its
    // new entry. With the focus emptied too, a later report that the field lost focus finds no
    // change and does not commit twice.
    draft_.reset();
    focusedAliasID_.reset();
    const bool wasSelected = selection_.erase(draft.id) > 0;
    const auto text = trimmedWhitespace(draft.text);
    // Blank text abandons the draft without asking the store, so it causes no rejection message.
    if (text.empty()) {
        rejection_.reset();
        notify();
        return;
    }
    const auto result = store_.add(text, draft.emoji, draftSource_);
    if (result.kind == CustomAliasStore::AddResult::Kind::rejected) {
        // The typed text stays to be corrected: the row comes back, selected as it was, with the
        // focus on its field once it is on screen again.
        rejection_ = result.rejection;
        if (wasSelected) {
            selection_.insert(draft.id);
        }
        // The id has to be read before the next line moves the draft away.
        postFocus(draft.id);
        draft_ = std::move(draft);
        notify();
        return;
    }
    rejection_.reset();
    if (wasSelected) {
        // The selection still has to pass from the draft's id to the saved entry's. That entry is
        // found by search key, so it matches even if its stored spelling differs from the typed
        // text.
        const auto key = CustomAliasStore::searchKey(text);
        for (const auto &entry : store_.aliases().value()) {
            if (CustomAliasStore::searchKey(entry.alias) == key) {
                selection_ = {entry.id};
                break;
            }
        }
    }
    notify();
}

void SearchAliasesSectionModel::cancelDraft() {
    if (draft_) {
        selection_.erase(draft_->id);
    }
    draft_.reset();
    focusedAliasID_.reset();
    rejection_.reset();
    notify();
}

void SearchAliasesSectionModel::beginRename(const std::set<std::string> &ids) {
    // Renaming needs exactly one row. An id without a saved entry, such as the draft's, falls
    // through the loop and changes nothing.
    if (ids.size() != 1) {
        return;
    }
    for (const auto &entry : store_.aliases().value()) {
        if (ids.contains(entry.id)) {
            draftAlias_ = entry.alias;
            editingAliasID_ = entry.id;
            postFocus(entry.id);
            notify();
            return;
        }
    }
}

// The id passed in must not view the editing or focus member, as both are reset before it is used.
void SearchAliasesSectionModel::commitRename(std::string_view entryID) {
    editingAliasID_.reset();
    focusedAliasID_.reset();
    const auto result = store_.rename(entryID, draftAlias_);
    if (result.kind == CustomAliasStore::RenameResult::Kind::rejected) {
        rejection_ = result.rejection;
    } else {
        rejection_.reset();
    }
    notify();
}

void SearchAliasesSectionModel::cancelRename() {
    // The typed alias text may stay behind, because beginRename() overwrites it before the next
    // edit.
    editingAliasID_.reset();
    focusedAliasID_.reset();
    rejection_.reset();
    notify();
}

void SearchAliasesSectionModel::removeSelection() {
    // The draft is not an entry: a selected draft row stays, unselected, with its text.
    store_.remove(selection_);
    selection_.clear();
    rejection_.reset();
    notify();
}

} // namespace tavlo
