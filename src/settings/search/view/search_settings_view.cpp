/*
 * Builds the whole pane in its constructor: three sections are created and added in display order,
 * then wrapped for scrolling in a layout without margins. The kept section pointers serve the
 * accessors.
 */
#include "settings/search/view/search_settings_view.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "settings/search/view/search_aliases_section_view.h"
#include "settings/search/view/search_languages_section_view.h"
#include "ui_kit/default_chooser_search.h"
#include "ui_kit/view/settings_pane.h"

namespace tavlo {

SearchSettingsView::SearchSettingsView(Dependencies dependencies, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *pane = new SettingsPane(dependencies.mainQueue);
    // The alias and hidden sections get the same search function, so a query finds the same emoji
    // in both.
    const auto search = dependencies.chooserSearch.function();
    aliases_ = new SearchAliasesSectionView(
        {dependencies.customAliasStore, dependencies.hiddenEmojiStore, dependencies.navigation,
         dependencies.mainQueue, dependencies.catalogue, search, dependencies.glyph});
    pane->addSection(aliases_);
    hidden_ = new SearchHiddenResultsSectionView(
        {dependencies.hiddenEmojiStore, dependencies.customization, dependencies.userDefaults,
         dependencies.catalogue, search, dependencies.glyph, dependencies.confirmHide});
    pane->addSection(hidden_);
    // The section goes on using this store by reference, so the store must outlive the pane.
    languages_ = new SearchLanguagesSectionView(dependencies.searchLanguages, dependencies.motion);
    pane->addSection(languages_);
    layout->addWidget(makeScrollingSettingsPane(pane, this));
}

} // namespace tavlo
