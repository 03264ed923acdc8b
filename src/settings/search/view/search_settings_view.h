#pragma once

#include <functional>
#include <span>
#include <string>

#include <QWidget>

#include "settings/search/view/search_emoji_chooser.h"
#include "settings/search/view/search_hidden_results_section_view.h"

namespace tavlo {

class CustomAliasStore;
class DefaultChooserSearch;
class EmojiCustomizing;
class HiddenEmojiStore;
class MainQueue;
class MotionPreference;
class SearchAliasesSectionView;
class SearchLanguageSettings;
class SearchLanguagesSectionView;
class SettingsNavigation;
class UserDefaults;

// The Search pane: the custom aliases, the hidden emoji with the cat-face option, and the secondary
// search languages, in that order, in a scrolling pane. It only hands each section the shared
// stores; all editing state lives in the sections and starts afresh whenever the pane is built.
// Main thread.
class SearchSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        HiddenEmojiStore &hiddenEmojiStore;
        CustomAliasStore &customAliasStore;
        EmojiCustomizing &customization; // reports with the source "settings"
        SettingsNavigation &navigation;
        SearchLanguageSettings &searchLanguages;
        UserDefaults &userDefaults;
        MainQueue &mainQueue;
        std::span<const Emoji> catalogue;
        // The choosers' search: it hides nothing, so hidden and cat-face emoji stay choosable
        // here, where they are hidden and unhidden.
        DefaultChooserSearch &chooserSearch;
        // The text to draw for an emoji in the user's skin tone; empty when it cannot be drawn.
        std::function<std::string(const Emoji &)> glyph;
        MotionPreference *motion = nullptr;
        SearchHiddenResultsSectionView::Confirm confirmHide; // absent: the alert
    };

    explicit SearchSettingsView(Dependencies dependencies, QWidget *parent = nullptr);

    [[nodiscard]] SearchAliasesSectionView *aliases() const { return aliases_; }
    [[nodiscard]] SearchHiddenResultsSectionView *hiddenResults() const { return hidden_; }
    [[nodiscard]] SearchLanguagesSectionView *languages() const { return languages_; }

private:
    SearchAliasesSectionView *aliases_ = nullptr;
    SearchHiddenResultsSectionView *hidden_ = nullptr;
    SearchLanguagesSectionView *languages_ = nullptr;
};

} // namespace tavlo
