/*
 * Tests the search settings pane end to end: aliases, hidden emojis and languages are changed
 * through its widgets, then checked in the stores and in the results of the search engine. The
 * fixture builds the vocabulary, catalog, stores and engine on one shared set of defaults, hub,
 * queue and executor, and hands the pane the same objects, so a change made in the pane reaches
 * the engine. Background and queued work runs only when a test steps it, so tests call settle()
 * between an action and the results that depend on such work. Some tests place the pane in a
 * settings window to cover pane switches.
 */
#include <filesystem>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "../settings/settings_test_support.h"
#include "app/search_assembly/search_engine_assembly.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_vocabulary.h"
#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "personal/custom_alias_store.h"
#include "personal/emoji_customization.h"
#include "personal/emoji_usage_memory.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/skin_tone_preference.h"
#include "settings/search/search_cat_face_option.h"
#include "settings/search/search_language_settings.h"
#include "settings/search/view/search_aliases_section_view.h"
#include "settings/search/view/search_languages_section_view.h"
#include "settings/search/view/search_settings_view.h"
#include "settings/settings_navigation.h"
#include "settings/view/settings_window.h"
#include "support/inline_executor.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "ui_kit/default_chooser_search.h"
#include "ui_kit/view/settings_editable_list.h"
#include "ui_kit/view/toggle_switch.h"

namespace tavlo {
namespace {

// The Search pane over the shipped catalog, the real stores and the program's search engine.
class SearchPaneTest : public testing::Test {
protected:
    // The order follows the dependencies: the catalog needs the vocabulary, the stores need its
    // emojis, and the customization, chooser search and engine need the stores. The closing
    // settle() runs whatever loading was posted, so tests start from an idle state.
    SearchPaneTest() {
        vocabulary = std::make_unique<SearchVocabulary>(
            SearchVocabulary::Sources::load(std::filesystem::path(TAVLO_RESOURCES_DIR), log,
                                            searchWordLemmatizers(log)),
            log, queue, background);
        catalog = std::make_unique<EmojiCatalog>(*vocabulary, log);
        catalog->prepareAvailability();
        // A view, not a copy: the emojis stay owned by the vocabulary, which has to outlive
        // whatever keeps this span.
        const auto emojis = std::span<const Emoji>(vocabulary->emojis());
        usage =
            std::make_unique<EmojiUsageMemory>(EmojiUsageMemory::Config{}, defaults, clock, log);
        aliases = std::make_unique<CustomAliasStore>(defaults, hub, emojis, log);
        favorites = std::make_unique<FavoriteEmojiStore>(defaults, hub, emojis);
        hidden = std::make_unique<HiddenEmojiStore>(defaults, hub, emojis);
        customization = std::make_unique<StoredEmojiCustomization>(*favorites, *hidden, *aliases,
                                                                   AnalyticsSource::settings);
        chooserSearch = std::make_unique<DefaultChooserSearch>(*catalog, *usage, *aliases);
        engine = makeSearchEngine(
            {*catalog, *usage, defaults, *hidden, *favorites, *aliases, log, background, queue});
        // The preferred languages are fixed here instead of read from the machine, so the
        // suggestions are the same everywhere; French is first, which the language test relies on.
        languages = std::make_unique<SearchLanguageSettings>(
            defaults, std::vector<std::string>{"fr-FR", "de-DE"},
            searchLanguageActivation(*vocabulary, queue));
        settle();
    }

    // Background work, then what it posts back, until nothing is left; then Qt's own events.
    void settle() {
        // The queue is stepped only when the executor had nothing to run, because || stops at the
        // first true side. The loop ends on a pass where both report zero, so work that a queued
        // callback sends back to the executor is still run.
        while (background.runAll() > 0 || queue.runUntilIdle() > 0) {
        }
        // Handling an event can post another, such as a layout request, so one turn may not be
        // enough.
        for (int turn = 0; turn < 4; ++turn) {
            QApplication::processEvents();
        }
    }

    // Gathers the inputs of a pane from the fixture's objects. The callbacks capture the fixture,
    // so a pane must not outlive it. Each call makes a fresh set, which a test may alter before
    // building its pane.
    SearchSettingsView::Dependencies dependencies() {
        return {*hidden,
                *aliases,
                *customization,
                navigation,
                *languages,
                defaults,
                queue,
                catalog->allEmojis().value(),
                *chooserSearch,
                [this](const Emoji &emoji) {
                    // Falls back to the emoji's own unicode when the catalog has no display form
                    // for it.
                    return catalog->displayUnicode(emoji, SkinTonePreference::none)
                        .value_or(emoji.unicode);
                },
                nullptr,
                [this](QWidget *, const HiddenEmojiConfirmation &alert) {
                    // Stands in for the hide alert: it notes the title, so a test can count the
                    // questions, and answers at once with confirmAnswer.
                    asked.push_back(alert.title);
                    return confirmAnswer;
                }};
    }

    // Keeps the engine's ranking, so the first entry is the best match and a limit of 1 tests for
    // the top place.
    std::vector<std::string> topHexcodes(std::string_view query, std::size_t limit = 5) {
        std::vector<std::string> hexcodes;
        for (const auto &result : engine->search(query, limit)) {
            hexcodes.push_back(result.emoji.hexcode);
        }
        return hexcodes;
    }

    static bool contains(const std::vector<std::string> &list, std::string_view value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    }

    // First member, so the application exists before any widget a test makes.
    QApplication &application = test::settingsApplication();
    ManualClock clock;
    DebugLog log{clock};
    ManualMainQueue queue{clock};
    SteppedExecutor background;
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    SettingsNavigation navigation;
    // Held by pointer because they are built in the constructor body, once the sources are loaded.
    // Members are destroyed in reverse order, so the engine and choosers go before the stores, and
    // the vocabulary goes last.
    std::unique_ptr<SearchVocabulary> vocabulary;
    std::unique_ptr<EmojiCatalog> catalog;
    std::unique_ptr<EmojiUsageMemory> usage;
    std::unique_ptr<CustomAliasStore> aliases;
    std::unique_ptr<FavoriteEmojiStore> favorites;
    std::unique_ptr<HiddenEmojiStore> hidden;
    std::unique_ptr<StoredEmojiCustomization> customization;
    std::unique_ptr<DefaultChooserSearch> chooserSearch;
    std::unique_ptr<EmojiSearchEngine> engine;
    std::unique_ptr<SearchLanguageSettings> languages;
    std::vector<std::string> asked;
    bool confirmAnswer = true;
};

TEST_F(SearchPaneTest, AnAliasAddedInThePaneLeadsTheSearch) {
    // Without this check the final one would prove nothing: the rocket must not match the word
    // before the alias exists.
    ASSERT_FALSE(contains(topHexcodes("shipit"), "1F680"));
    SearchSettingsView pane(dependencies());
    pane.show();
    auto *section = pane.aliases();
    QTest::mouseClick(section->list()->addButton(), Qt::LeftButton);
    section->chooser()->setQuery("rocket");
    // Stops the test here, since front() on an empty list is undefined.
    ASSERT_FALSE(section->chooser()->offered().empty());
    EXPECT_EQ(section->chooser()->offered().front().hexcode, "1F680");
    section->chooser()->choose(section->chooser()->offered().front());
    settle();
    const auto &draft = section->model().draft();
    ASSERT_TRUE(draft);
    // Choosing an emoji only opens a draft row; nothing is stored until its text is committed with
    // Return. The draft's id leads to the row's text field.
    auto *field = section->field(draft->id);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(section->model().focusedAliasID(), draft->id);
    // The outer spaces are typed on purpose: the stored alias must come out as "shipit".
    QTest::keyClicks(field, " shipit ");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(section->model().draft());
    ASSERT_EQ(aliases->aliases().value().size(), 1U);
    EXPECT_EQ(aliases->aliases().value()[0].alias, "shipit");
    // Asks for one result, so the aliased rocket has to come first and not merely appear.
    EXPECT_EQ(topHexcodes("shipit", 1), std::vector<std::string>{"1F680"});
    EXPECT_EQ(section->list()->countText()->text(), "1 alias");
}

TEST_F(SearchPaneTest, ARefusedAliasShowsTheStoresMessageAndStoresNothing) {
    SearchSettingsView pane(dependencies());
    pane.show();
    auto *section = pane.aliases();
    section->chooser()->setQuery("rocket");
    section->chooser()->choose(section->chooser()->offered().front());
    settle();
    auto *field = section->field(section->model().draft()->id);
    ASSERT_NE(field, nullptr);
    // A space inside the text is refused, unlike the outer spaces that the previous test sees
    // trimmed.
    QTest::keyClicks(field, "ship it");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_TRUE(aliases->aliases().value().empty());
    EXPECT_EQ(section->rejectionLabel()->text(), "An alias cannot contain spaces.");
    // The text stays in its row to be corrected.
    ASSERT_TRUE(section->model().draft());
    // Looked up again instead of reusing the old pointer, as the row may have been rebuilt while
    // the refusal was handled.
    field = section->field(section->model().draft()->id);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "ship it");
    // Typing adds to what is there, so without clearing the field would hold "ship itshipit".
    field->clear();
    QTest::keyClicks(field, "shipit");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_EQ(aliases->aliases().value().size(), 1U);
    EXPECT_EQ(aliases->aliases().value()[0].alias, "shipit");
    // The label is hidden once an alias is accepted, so an old refusal does not linger. isHidden()
    // asks for the label's own state, whatever its parents show.
    EXPECT_TRUE(section->rejectionLabel()->isHidden());
}

TEST_F(SearchPaneTest, HidingAnEmojiRemovesItFromSearchResults) {
    ASSERT_TRUE(contains(topHexcodes("pizza"), "1F355"));
    (void)aliases->add("launch", *catalog->vocabulary().emojis().data(), AnalyticsSource::settings);
    SearchSettingsView pane(dependencies());
    pane.show();
    auto *section = pane.hiddenResults();
    section->chooser()->setQuery("pizza");
    ASSERT_EQ(section->chooser()->offered().front().hexcode, "1F355");
    section->chooser()->choose(section->chooser()->offered().front());
    settle();
    EXPECT_TRUE(asked.empty()); // neither a favorite nor aliased: no question
    EXPECT_FALSE(contains(topHexcodes("pizza"), "1F355"));
    // The newly hidden emoji becomes the selected row. Rows are keyed by emoji id, here "emoji_"
    // and the hexcode in lower case.
    EXPECT_EQ(section->model().selection(), std::set<std::string>{"emoji_1f355"});
    // Already hidden: the chooser no longer offers it.
    section->chooser()->setQuery("pizza");
    EXPECT_FALSE(std::any_of(section->chooser()->offered().begin(),
                             section->chooser()->offered().end(),
                             [](const Emoji &emoji) { return emoji.hexcode == "1F355"; }));

    // An aliased emoji asks first; declining changes nothing.
    const auto aliased = aliases->aliases().value().front().emoji;
    // The aliased emoji was copied out of the store above, because accepting removes that alias
    // and the emoji is needed afterwards for its id.
    confirmAnswer = false;
    section->chooser()->choose(aliased);
    EXPECT_EQ(asked.size(), 1U);
    EXPECT_EQ(aliases->aliases().value().size(), 1U);
    confirmAnswer = true;
    // Accepting does two things at once: it drops the alias and hides the emoji. No settle() is
    // needed before checking the stores.
    section->chooser()->choose(aliased);
    EXPECT_TRUE(aliases->aliases().value().empty());
    EXPECT_TRUE(hidden->hiddenIDs().value().contains(aliased.id));
}

TEST_F(SearchPaneTest, TheHideAlertAsksWithoutBlockingAndSurvivesAPaneSwitch) {
    const auto &all = catalog->allEmojis().value();
    (void)aliases->add("launch", all.front(), AnalyticsSource::settings);
    SettingsWindow window({navigation, hub, defaults});
    window.setPaneFactory(SettingsDestination::search, [this](QWidget *parent) -> QWidget * {
        auto inputs = dependencies();
        // With no callback the pane puts up its own message box, which section->alert() returns.
        inputs.confirmHide = nullptr;
        return new SearchSettingsView(std::move(inputs), parent);
    });
    window.show();
    navigation.requestedDestination.set(SettingsDestination::search);
    // A QPointer turns null when its object is deleted, which is how the end of the test learns
    // that the pane is gone.
    QPointer pane = qobject_cast<SearchSettingsView *>(window.currentPane());
    ASSERT_NE(pane, nullptr);
    auto *section = pane->hiddenResults();

    // Confirming in the alert hides the aliased emoji and drops its alias.
    section->chooser()->choose(all.front());
    ASSERT_NE(section->alert(), nullptr);
    EXPECT_EQ(section->alert()->windowModality(), Qt::WindowModal);
    // The confirming button is found by its role, so the test does not depend on its wording.
    auto *alertBox = section->alert();
    const auto buttons = alertBox->buttons();
    const auto confirm = std::find_if(buttons.begin(), buttons.end(), [alertBox](auto *button) {
        return alertBox->buttonRole(button) == QMessageBox::DestructiveRole;
    });
    ASSERT_NE(confirm, buttons.end());
    (*confirm)->click();
    settle();
    EXPECT_TRUE(hidden->hiddenIDs().value().contains(all.front().id));
    EXPECT_TRUE(aliases->aliases().value().empty());

    // The window swaps panes while the alert is up, as a request from the picker does.
    (void)aliases->add("second", all[1], AnalyticsSource::settings);
    // A zero timer fires on a later turn of the event loop, so the request arrives during
    // settle(), after choose() has returned with its alert up.
    QTimer::singleShot(0, &window,
                       [this] { navigation.requestedDestination.set(SettingsDestination::usage); });
    section->chooser()->choose(all[1]);
    QPointer<QMessageBox> alert = section->alert();
    ASSERT_NE(alert, nullptr);
    settle();
    // processEvents() leaves deleteLater() deletions pending when no event loop is running, so
    // they are delivered by hand before the pointers are checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pane.isNull());
    EXPECT_TRUE(alert.isNull());
    // Losing the alert with its pane counts as no answer: the emoji stays visible and keeps its
    // alias. The one alias left is "second", as "launch" went with the first confirmation.
    EXPECT_FALSE(hidden->hiddenIDs().value().contains(all[1].id));
    EXPECT_EQ(aliases->aliases().value().size(), 1U);
}

TEST_F(SearchPaneTest, EveryListRowIsNamedForScreenReaders) {
    const auto &all = catalog->allEmojis().value();
    const auto find = [&](std::string_view hexcode) {
        return *std::find_if(all.begin(), all.end(),
                             [&](const Emoji &emoji) { return emoji.hexcode == hexcode; });
    };
    (void)aliases->add("shipit", find("1F680"), AnalyticsSource::settings);
    hidden->hide(find("1F4A9"), AnalyticsSource::settings);
    languages->setEnabled(true);
    languages->update(std::vector<std::string>{"fr"});
    // Lets the change of languages take effect before the pane is built.
    settle();
    SearchSettingsView pane(dependencies());
    pane.show();
    settle();
    using Rows = std::vector<test::AccessibleRow>;
    // The alias row speaks the emoji as its name and the alias as its description; the rows of the
    // other two lists carry a name alone.
    EXPECT_EQ(test::accessibleRows(pane.aliases()->list()->listView()),
              (Rows{{"Alias for rocket", "shipit"}}));
    EXPECT_EQ(test::accessibleRows(pane.hiddenResults()->list()->listView()),
              (Rows{{"pile of poo", ""}}));
    EXPECT_EQ(test::accessibleRows(pane.languages()->list()->listView()),
              (Rows{{"French  Fran\u00e7ais", ""}}));
}

TEST_F(SearchPaneTest, ChoosersOfferCatFacesWhileSearchHidesThem) {
    SearchCatFaceOption::setOn(defaults, true);
    settle();
    const auto catFace = std::string("1F638"); // grinning cat with smiling eyes
    // Confirms that the option keeps the cat out of search results, so finding it in the choosers
    // below shows that they do not follow the option.
    ASSERT_FALSE(contains(topHexcodes("grinning cat", 10), catFace));
    SearchSettingsView pane(dependencies());
    pane.show();
    for (auto *chooser : {pane.hiddenResults()->chooser(), pane.aliases()->chooser()}) {
        chooser->setQuery("grinning cat");
        const auto &offered = chooser->offered();
        EXPECT_TRUE(std::any_of(offered.begin(), offered.end(),
                                [&](const Emoji &emoji) { return emoji.hexcode == catFace; }));
    }
}

TEST_F(SearchPaneTest, EnablingFrenchMakesCoeurFindTheHeart) {
    ASSERT_FALSE(contains(topHexcodes("coeur", 10), "2764"));
    SearchSettingsView pane(dependencies());
    pane.show();
    auto *section = pane.languages();
    QTest::mouseClick(section->enabledSwitch(), Qt::LeftButton);
    // Checked before settle(): the switch changes the setting at once, and only later work waits
    // for the queue.
    EXPECT_TRUE(languages->isEnabled().value());
    settle();
    QTest::mouseClick(section->list()->addButton(), Qt::LeftButton);
    auto *sheet = section->chooser();
    ASSERT_NE(sheet, nullptr);
    // Suggestions come first with the first one selected; typing narrows to French.
    ASSERT_TRUE(sheet->selection());
    // French leads because the fixture lists fr-FR before de-DE as preferred languages.
    EXPECT_EQ(sheet->selection()->language.code, "fr");
    sheet->setQuery(QString::fromUtf8("fran\u00e7"));
    // Return in the search field takes the selected language, so no click on a row is needed.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    settle();
    // The choice is checked at three levels: the setting in memory, the stored defaults, and the
    // vocabulary, which is what search uses. The last needs the settle() above.
    EXPECT_EQ(languages->codes().value(), std::vector<std::string>{"fr"});
    EXPECT_EQ(defaults.stringList(SearchLanguageSettings::kCodesKey),
              std::vector<std::string>{"fr"});
    EXPECT_EQ(vocabulary->activeLanguageCodes(), std::vector<std::string>{"fr"});
    EXPECT_TRUE(contains(topHexcodes("coeur", 10), "2764"));
    EXPECT_EQ(section->list()->countText()->text(), "1 of 2");

    // Switching off hides French from search again and keeps it listed.
    QTest::mouseClick(section->enabledSwitch(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(vocabulary->activeLanguageCodes().empty());
    // Being listed and being active are separate: the switch empties the active codes and leaves
    // the chosen ones, so switching on again need not ask for them.
    EXPECT_EQ(languages->codes().value(), std::vector<std::string>{"fr"});
}

TEST_F(SearchPaneTest, TheRowMenuDoesNotBlockAndGoesWithItsPane) {
    languages->setEnabled(true);
    languages->update(std::vector<std::string>{"fr", "de"});
    // Held by pointer so that a timer can destroy the pane while its menu is open.
    auto pane = std::make_unique<SearchSettingsView>(dependencies());
    pane->show();
    settle();
    auto *section = pane->languages();
    auto *view = section->list()->listView();
    // In viewport coordinates, which is what the menu signal carries. The point stays good after
    // the reorder, since it marks the first row and not a given language.
    const auto firstRow = view->visualItemRect(view->item(0)).center();

    Q_EMIT view->customContextMenuRequested(firstRow);
    QPointer<QMenu> menu = section->contextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (auto *action : menu->actions()) {
        if (!action->isSeparator()) {
            titles << action->text();
        }
    }
    // The first of two rows cannot move up, so only these two entries are offered.
    EXPECT_EQ(titles, (QStringList{"Move Down", "Remove"}));
    // The first action is "Move Down": it turns fr, de into de, fr.
    menu->actions().front()->trigger();
    // Triggering an action from code does not close the menu as a click would.
    menu->close();
    settle();
    EXPECT_EQ(languages->codes().value(), (std::vector<std::string>{"de", "fr"}));

    // The window swaps panes while the menu is up, as a request from the picker does.
    Q_EMIT view->customContextMenuRequested(firstRow);
    menu = section->contextMenu();
    ASSERT_NE(menu, nullptr);
    // The callback holds the local pointer by reference, so it has to run before the test returns;
    // the next line runs it.
    QTimer::singleShot(0, [&pane] { pane.reset(); });
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pane, nullptr);
    EXPECT_TRUE(menu.isNull());
    // The order is the one left by the move above: losing the menu with its pane triggers no
    // action.
    EXPECT_EQ(languages->codes().value(), (std::vector<std::string>{"de", "fr"}));
}

// Fills all three lists and saves the pane in both themes. It checks nothing by itself, and the
// helper writes no picture unless the screenshot folder is set.
TEST_F(SearchPaneTest, Screenshots) {
    const auto &all = catalog->allEmojis().value();
    const auto find = [&](std::string_view hexcode) {
        return *std::find_if(all.begin(), all.end(),
                             [&](const Emoji &emoji) { return emoji.hexcode == hexcode; });
    };
    (void)aliases->add("shipit", find("1F680"), AnalyticsSource::settings);
    (void)aliases->add("lgtm", find("1F44D"), AnalyticsSource::settings);
    (void)aliases->add("done", find("2705"), AnalyticsSource::settings);
    hidden->hide(find("1F4A9"), AnalyticsSource::settings);
    hidden->hide(find("1F921"), AnalyticsSource::settings);
    languages->setEnabled(true);
    languages->update(std::vector<std::string>{"fr", "de"});
    for (const bool dark : {false, true}) {
        // The theme is set in defaults of its own, so the window changes its look while the pane
        // keeps reading the fixture's settings.
        InMemoryUserDefaults windowDefaults;
        windowDefaults.set("theme", std::string(dark ? "dark" : "light"));
        SettingsWindow window({navigation, hub, windowDefaults});
        window.setPaneFactory(SettingsDestination::search, [this](QWidget *parent) -> QWidget * {
            return new SearchSettingsView(dependencies(), parent);
        });
        window.resize(760, 1150);
        window.show();
        navigation.requestedDestination.set(SettingsDestination::search);
        settle();
        test::saveSettingsScreenshot(window, "search", dark);
    }
}

} // namespace
} // namespace tavlo
