#pragma once

#include <functional>
#include <map>
#include <string>

#include <QPointer>
#include <QWidget>

#include "foundation/signal.h"
#include "settings/search/search_aliases_section_model.h"
#include "settings/search/view/alias_name_field.h"
#include "settings/search/view/search_emoji_chooser.h"

class QLabel;

namespace tavlo {

class HiddenEmojiStore;
class MainQueue;
class SettingsEditableList;
class SettingsNavigation;

// The "Aliases" section: the stored aliases in the store's order, then the alias being created; an
// emoji chooser to start one, renaming in place by double-click, removal of the selected rows, and
// the store's refusal in red under the subtitle. Requests from the picker's emoji menu open a draft
// at once. Rows are rebuilt on the next turn after a change, so a field never disappears under its
// own key press. Main thread.
class SearchAliasesSectionView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        CustomAliasStore &store;
        const HiddenEmojiStore &hidden;
        SettingsNavigation &navigation;
        MainQueue &mainQueue;
        std::span<const Emoji> catalogue;
        SearchEmojiChooser::Search search;
        std::function<std::string(const Emoji &)> glyph;
    };

    explicit SearchAliasesSectionView(Inputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] SearchAliasesSectionModel &model() { return model_; }
    [[nodiscard]] SettingsEditableList *list() const { return list_; }
    [[nodiscard]] SearchEmojiChooser *chooser() const { return chooser_; }
    [[nodiscard]] QLabel *rejectionLabel() const { return rejection_; }
    // The field of the draft or of the alias being renamed, when on screen.
    [[nodiscard]] AliasNameField *field(const std::string &id) const;
    // Applies pending changes now (what the next turn would do).
    void updateNow();

private:
    void scheduleUpdate();
    void update();
    [[nodiscard]] QWidget *makeRow(const Emoji &emoji, const std::string &id,
                                   const std::string &alias, bool editing, bool isDraft);

    Inputs inputs_;
    SearchAliasesSectionModel model_;
    SettingsEditableList *list_ = nullptr;
    SearchEmojiChooser *chooser_ = nullptr;
    QLabel *rejection_ = nullptr;
    std::string rowsSignature_;
    std::map<std::string, QPointer<AliasNameField>> fields_;
    bool updatePosted_ = false;
    Connection modelConnection_;
    Connection storeConnection_;
    Connection pendingConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
