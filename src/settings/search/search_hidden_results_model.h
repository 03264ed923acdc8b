#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "catalog/emoji.h"
#include "foundation/signal.h"
#include "personal/emoji_customization.h"
#include "settings/search/hidden_emoji_confirmation.h"

namespace tavlo {

class HiddenEmojiStore;

// The state of the "Hide results" list: the selection, the chooser popover and an emoji waiting for
// the user's confirmation. Hides go through the customization service (which also drops the
// favorite and the aliases and reports the change), un-hides through the store. Main thread.
class SearchHiddenResultsModel {
public:
    struct PendingHide {
        Emoji emoji;
        EmojiCustomization::Facts facts;
    };

    static constexpr std::string_view kEmptyLabel = "No hidden emojis yet.";

    SearchHiddenResultsModel(HiddenEmojiStore &store, EmojiCustomizing &customization);
    SearchHiddenResultsModel(const SearchHiddenResultsModel &) = delete;
    SearchHiddenResultsModel &operator=(const SearchHiddenResultsModel &) = delete;

    [[nodiscard]] const std::set<std::string> &selection() const { return selection_; }
    [[nodiscard]] bool isChooserPresented() const { return isChooserPresented_; }
    [[nodiscard]] const std::optional<PendingHide> &pendingHide() const { return pendingHide_; }
    // "1 hidden", "2 hidden".
    [[nodiscard]] std::string countLabel() const;

    [[nodiscard]] Connection observe(std::function<void()> observer) const {
        return changed_.connect(std::move(observer));
    }

    void setSelection(std::set<std::string> selection);
    void setChooserPresented(bool presented);
    // An emoji picked in the chooser: hidden at once, or held for confirmation when it is a
    // favorite or has aliases.
    void requestHide(const Emoji &emoji);
    void hide(const Emoji &emoji);
    // The alert closed without confirming.
    void cancelPendingHide();
    void removeSelected();

private:
    void notify() { changed_.notify(); }

    HiddenEmojiStore &store_;
    EmojiCustomizing &customization_;
    std::set<std::string> selection_;
    bool isChooserPresented_ = false;
    std::optional<PendingHide> pendingHide_;
    mutable Signal<> changed_;
};

} // namespace tavlo
