#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "catalog/emoji.h"
#include "foundation/property.h"
#include "foundation/signal.h"
#include "personal/custom_alias_store.h"
#include "ports/usage_analytics_action.h"

namespace tavlo {

class MainQueue;

// The editing state of the custom aliases list: at most one new alias being typed (the draft, a row
// after every stored alias; a text the store refuses stays in it to be corrected) and at most one
// stored alias being renamed in place, the selection, the keyboard focus among the alias fields and
// the store's last refusal. All rules about what an alias may be belong to the store; this only
// calls it and keeps the outcome. Focus moves to a new field are posted to the main queue, so the
// field's row exists when they run. Main thread.
class SearchAliasesSectionModel {
public:
    struct Draft {
        std::string id; // a fresh UUID per draft: the row's identity, selection tag and focus value
        Emoji emoji;
        std::string text;
        friend bool operator==(const Draft &a, const Draft &b) {
            return a.id == b.id && a.emoji.id == b.emoji.id && a.text == b.text;
        }
    };

    static constexpr std::string_view kEmptyLabel =
        "No custom aliases yet. Try shipit \u2192 \U0001F680, lgtm \u2192 \U0001F44D, or done "
        "\u2192 \u2705.";

    SearchAliasesSectionModel(CustomAliasStore &store, MainQueue &mainQueue);
    SearchAliasesSectionModel(const SearchAliasesSectionModel &) = delete;
    SearchAliasesSectionModel &operator=(const SearchAliasesSectionModel &) = delete;

    [[nodiscard]] const std::set<std::string> &selection() const { return selection_; }
    [[nodiscard]] const std::optional<std::string> &editingAliasID() const {
        return editingAliasID_;
    }
    [[nodiscard]] const std::string &draftAlias() const { return draftAlias_; }
    [[nodiscard]] AnalyticsSource draftSource() const { return draftSource_; }
    [[nodiscard]] const std::optional<Draft> &draft() const { return draft_; }
    [[nodiscard]] bool isChooserPresented() const { return isChooserPresented_; }
    [[nodiscard]] const std::optional<CustomAliasStore::Rejection> &rejection() const {
        return rejection_;
    }
    // The refusal as shown under the subtitle; empty while there is none.
    [[nodiscard]] std::string rejectionMessage() const;
    [[nodiscard]] const std::optional<std::string> &focusedAliasID() const {
        return focusedAliasID_;
    }
    // Stored aliases plus the draft row.
    [[nodiscard]] std::size_t rowCount() const;
    // "1 alias", "3 aliases": the draft is not counted.
    [[nodiscard]] std::string countLabel() const;

    // Told after every change of the state above (the store's list has its own observers).
    [[nodiscard]] Connection observe(std::function<void()> observer) const {
        return changed_.connect(std::move(observer));
    }

    // The view writes these as the user acts.
    void setSelection(std::set<std::string> selection);
    void setChooserPresented(bool presented);
    void setDraftText(std::string text);
    void setDraftAlias(std::string text);
    // The keyboard focus moved between alias fields (or left them: none). Leaving a draft or a
    // rename field that is still being edited commits it.
    void setFocusedAliasID(std::optional<std::string> id);

    // Takes a request to create an alias (the request is emptied), opening a draft for its emoji.
    void consumePendingAlias(Property<std::optional<Emoji>> &pendingAliasEmoji);
    void beginDraft(const Emoji &emoji);
    void commitDraft();
    void cancelDraft();
    void beginRename(const std::set<std::string> &ids);
    void commitRename(std::string_view entryID);
    void cancelRename();
    void removeSelection();

private:
    void notify() { changed_.notify(); }
    void postFocus(std::string id);

    CustomAliasStore &store_;
    MainQueue &mainQueue_;
    std::set<std::string> selection_;
    std::optional<std::string> editingAliasID_;
    std::string draftAlias_;
    AnalyticsSource draftSource_ = AnalyticsSource::settings;
    std::optional<Draft> draft_;
    bool isChooserPresented_ = false;
    std::optional<CustomAliasStore::Rejection> rejection_;
    std::optional<std::string> focusedAliasID_;
    mutable Signal<> changed_;
    // Posted focus moves hold this weakly and do nothing once the model is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
