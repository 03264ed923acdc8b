#pragma once

#include <functional>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "foundation/signal.h"
#include "settings/search/hidden_emoji_confirmation.h"
#include "settings/search/search_hidden_results_model.h"
#include "settings/search/view/search_emoji_chooser.h"

namespace tavlo {

class SettingsEditableList;
class ToggleSwitch;
class UserDefaults;

// The "Hide results" section: the hidden emoji in catalog order with their names, a chooser to hide
// one more (asking first when that also drops a favorite or aliases), un-hiding of the selected
// ones, and below them the cat-face switch. The rows follow the store wherever it changes. Main
// thread.
class SearchHiddenResultsSectionView : public QWidget {
    Q_OBJECT
public:
    // Asks whether to hide; absent: the alert.
    using Confirm = std::function<bool(QWidget *parent, const HiddenEmojiConfirmation &alert)>;

    struct Inputs {
        HiddenEmojiStore &store;
        EmojiCustomizing &customization;
        UserDefaults &userDefaults;
        std::span<const Emoji> catalogue;
        SearchEmojiChooser::Search search;
        std::function<std::string(const Emoji &)> glyph;
        Confirm confirm;
    };

    explicit SearchHiddenResultsSectionView(Inputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] SearchHiddenResultsModel &model() { return model_; }
    [[nodiscard]] SettingsEditableList *list() const { return list_; }
    [[nodiscard]] SearchEmojiChooser *chooser() const { return chooser_; }
    [[nodiscard]] ToggleSwitch *catFaceSwitch() const { return catFace_; }
    // The hide confirmation while it is shown.
    [[nodiscard]] QMessageBox *alert() const { return alert_; }

private:
    void update();
    void askAndHide(const Emoji &emoji);
    void answerHide(bool confirmed);

    Inputs inputs_;
    SearchHiddenResultsModel model_;
    SettingsEditableList *list_ = nullptr;
    SearchEmojiChooser *chooser_ = nullptr;
    ToggleSwitch *catFace_ = nullptr;
    QPointer<QMessageBox> alert_;
    Connection storeConnection_;
    Connection modelConnection_;
    Connection catFaceConnection_;
};

} // namespace tavlo
