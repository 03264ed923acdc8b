#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "foundation/signal.h"
#include "settings/search/search_languages_section_model.h"
#include "settings/search/view/search_language_chooser_sheet.h"

namespace tavlo {

class MotionPreference;
class Reveal;
class SettingsEditableList;
class ToggleSwitch;

// The "Search languages" section: the switch for secondary languages and, while it is on, the list
// of at most two languages (added through the chooser sheet, reordered by drag or the row menu,
// removed), with the ordering hint once there are two. Every edit goes through the store, which
// persists it and re-activates search at once. Main thread.
class SearchLanguagesSectionView : public QWidget {
    Q_OBJECT
public:
    SearchLanguagesSectionView(SearchLanguageSettings &settings, MotionPreference *motion,
                               QWidget *parent = nullptr);

    [[nodiscard]] SearchLanguagesSectionModel &model() { return model_; }
    [[nodiscard]] ToggleSwitch *enabledSwitch() const { return switch_; }
    [[nodiscard]] SettingsEditableList *list() const { return list_; }
    [[nodiscard]] Reveal *listReveal() const { return listReveal_; }
    [[nodiscard]] Reveal *hintReveal() const { return hintReveal_; }
    // The chooser while it is open.
    [[nodiscard]] SearchLanguageChooserSheet *chooser() const { return chooser_; }
    // The row menu while it is open.
    [[nodiscard]] QMenu *contextMenu() const { return menu_; }

private:
    void update();
    void openChooser();
    void showMenu(const QPoint &position);

    SearchLanguagesSectionModel model_;
    ToggleSwitch *switch_ = nullptr;
    SettingsEditableList *list_ = nullptr;
    Reveal *listReveal_ = nullptr;
    Reveal *hintReveal_ = nullptr;
    QPointer<SearchLanguageChooserSheet> chooser_;
    QPointer<QMenu> menu_;
    Connection codesConnection_;
    Connection enabledConnection_;
    Connection modelConnection_;
};

} // namespace tavlo
