/*
 * Makes the search and usage panes of the settings window and registers a factory for each with
 * the settings flow. A factory call builds a new widget from the model's stores, while the parts
 * in Shared are made on first need and used by every later pane. Both panes turn an emoji into its
 * displayed text through callbacks that read the skin tone when called. The panes hold references
 * into the model and Shared, so both must outlive them.
 */
#include "app/view/search_usage_panes.h"

#include <optional>
#include <utility>

#include <QIcon>
#include <QLocale>
#include <QVBoxLayout>

#include "accessibility/application_identity.h"
#include "app/app_model.h"
#include "app/view/settings_flow.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "personal/custom_alias_store.h"
#include "personal/emoji_customization.h"
#include "personal/emoji_usage_memory.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/history_calendar.h"
#include "personal/insertion_history.h"
#include "personal/skin_tone_preference.h"
#include "search/emoji_search_engine.h"
#include "settings/search/search_language_settings.h"
#include "settings/search/view/search_settings_view.h"
#include "settings/settings_navigation.h"
#include "settings/usage/usage_apps.h"
#include "settings/usage/usage_formats.h"
#include "settings/usage/usage_most_used.h"
#include "settings/usage/view/usage_settings_view.h"
#include "ui_kit/default_chooser_search.h"

namespace tavlo {

namespace {

// Keeps Qt's order, in which the earlier names are the more preferred ones.
std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    for (const auto &language : QLocale::system().uiLanguages()) {
        languages.push_back(language.toStdString());
    }
    return languages;
}

// The Search pane with the language store it edits: made with the pane, gone with it.
class SearchPaneHost : public QWidget {
public:
    // The store is moved into its member before the body runs, so the dependencies can be built
    // around it there. The callback is called only in this constructor and is not kept.
    SearchPaneHost(std::unique_ptr<SearchLanguageSettings> languages,
                   const std::function<SearchSettingsView::Dependencies(SearchLanguageSettings &)>
                       &dependencies,
                   QWidget *parent)
        : QWidget(parent), languages_(std::move(languages)) {
        auto *layout = new QVBoxLayout(this);
        // The host is only a holder, so it adds no border of its own around the view.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SearchSettingsView(dependencies(*languages_), this));
    }

private:
    std::unique_ptr<SearchLanguageSettings> languages_;
};

} // namespace

// Holds what the panes have in common. Panes are given references to these members, so the object
// is made once and never replaced while its owner lives.
struct SearchAndUsagePanes::Shared {
    Shared(AppModel &model, std::function<const std::vector<DesktopEntry> &()> desktopEntries)
        : customization(model.favoriteEmojiStore(), model.hiddenEmojiStore(),
                        model.customAliasStore(), AnalyticsSource::settings),
          chooserSearch(model.catalog(), model.usageMemory(), model.customAliasStore()),
          formats("", model.insertionHistory().calendar().timeZoneId()),
          names([entries =
                     std::move(desktopEntries)](std::string_view id) -> std::optional<std::string> {
              // Without a source of entries no identifier has a known name.
              if (!entries) {
                  return std::nullopt;
              }
              // The workspace's own reading: no second scan of the applications folders.
              for (const auto &entry : entries()) {
                  // An entry that matches but has no name does not end the search, so a later
                  // entry with the same identifier can still supply one.
                  if (entry.id == id && entry.name) {
                      return entry.name;
                  }
              }
              return std::nullopt;
          }) {}

    // Builds the index at the first call only. Later calls ignore their argument, so the catalog
    // passed must be the same one each time.
    const UsageEmojiIndex &index(const EmojiCatalog &catalog) {
        if (!emojiIndex) {
            emojiIndex.emplace(std::span<const Emoji>(catalog.allEmojis().value()));
        }
        return *emojiIndex;
    }

    StoredEmojiCustomization customization;
    DefaultChooserSearch chooserSearch;
    UsageFormats formats;
    ApplicationNameCache names;
    std::optional<UsageEmojiIndex> emojiIndex;
};

SearchAndUsagePanes::SearchAndUsagePanes(Inputs inputs) : inputs_(std::move(inputs)) {}

// Defined here because destroying the unique_ptr needs the complete Shared, which the header only
// declares.
SearchAndUsagePanes::~SearchAndUsagePanes() = default;

// Made with the first pane: most runs never open the settings window, and the date and number
// formats alone would load locale data and formatting code at start.
SearchAndUsagePanes::Shared &SearchAndUsagePanes::shared() {
    if (!shared_) {
        // The entries callback is copied and stays in inputs_.
        shared_ = std::make_unique<Shared>(inputs_.model, inputs_.desktopEntries);
    }
    return *shared_;
}

// The factories capture this object, so it must still exist whenever the flow's window asks for a
// pane.
void SearchAndUsagePanes::install(SettingsFlow &flow) {
    flow.setPaneFactory(SettingsDestination::search,
                        [this](QWidget *parent) { return makeSearchPane(parent); });
    flow.setPaneFactory(SettingsDestination::usage,
                        [this](QWidget *parent) { return makeUsagePane(parent); });
}

// Makes a new language store for each pane and passes it to the host, which owns it. The host's
// constructor then calls `dependencies` with that store, which is why they are built by a function
// and not in advance.
QWidget *SearchAndUsagePanes::makeSearchPane(QWidget *parent) {
    auto &model = inputs_.model;
    auto languages = std::make_unique<SearchLanguageSettings>(
        model.userDefaults(), preferredLanguages(),
        searchLanguageActivation(model.vocabulary(), model.mainQueue()));
    const auto dependencies = [this, &model](SearchLanguageSettings &settings) {
        auto &catalog = model.catalog();
        return SearchSettingsView::Dependencies{
            model.hiddenEmojiStore(),
            model.customAliasStore(),
            shared().customization,
            model.settingsNavigation(),
            settings,
            model.userDefaults(),
            model.mainQueue(),
            catalog.allEmojis().value(),
            shared().chooserSearch,
            [&model, &catalog](const Emoji &emoji) {
                // Read at each call, so a changed tone applies the next time an emoji is asked
                // for. A missing setting counts as "none", a stored text that does not parse falls
                // back to no tone, and an emoji without a display form gives an empty string.
                const auto tone = parseSkinTonePreference(
                                      model.userDefaults().string("skinTone").value_or("none"))
                                      .value_or(SkinTonePreference::none);
                return catalog.displayUnicode(emoji, tone).value_or(std::string());
            },
            inputs_.motion,
            {}};
    };
    return new SearchPaneHost(std::move(languages), dependencies, parent);
}

QWidget *SearchAndUsagePanes::makeUsagePane(QWidget *parent) {
    auto &model = inputs_.model;
    auto &catalog = model.catalog();
    // A reference into Shared, which the lookup callback below keeps; the index is built here if
    // this is the first usage pane.
    const auto &index = shared().index(catalog);
    return new UsageSettingsView(
        {model.usageMemory(),
         model.insertionHistory(),
         model.clock(),
         model.mainQueue(),
         model.userDefaults(),
         shared().formats,
         [&index](std::string_view id) { return index.find(id); },
         [&model, &catalog](const Emoji &emoji) {
             // The same fallbacks as in the search pane, so both show an emoji alike.
             const auto tone =
                 parseSkinTonePreference(model.userDefaults().string("skinTone").value_or("none"))
                     .value_or(SkinTonePreference::none);
             return catalog.displayUnicode(emoji, tone).value_or(std::string());
         },
         shared().names,
         [](const std::string &bundleIdentifier) {
             // The application's identifier serves as the icon name. If the icon theme has none by
             // that name, the generic executable icon is used.
             return QIcon::fromTheme(QString::fromStdString(bundleIdentifier),
                                     QIcon::fromTheme(QStringLiteral("application-x-executable")));
         },
         {}},
        parent);
}

} // namespace tavlo
