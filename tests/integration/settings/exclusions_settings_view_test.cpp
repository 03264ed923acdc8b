#include "settings/view/exclusions_settings_view.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/user_defaults.h"
#include "integration/settings/settings_test_support.h"
#include "personal/disabled_application_store.h"
#include "settings/settings_navigation.h"
#include "settings/view/settings_window.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"
#include "support/temporary_folder.h"
#include "ui_kit/view/settings_editable_list.h"

namespace tavlo {
namespace {

class ExclusionsSettingsViewTest : public testing::Test {
protected:
    // The body runs after the members are initialised, so the factory may read useFileDialog and
    // chosen although they are declared after the window.
    ExclusionsSettingsViewTest() {
        window.setPaneFactory(SettingsDestination::exclusions, [this](QWidget *parent) {
            // The kind of chooser is fixed when the pane is built; setting useFileDialog later has
            // no effect on an existing pane. The replacement chooser empties the prepared list as
            // it returns it, so a second call acts like a cancelled dialog.
            return new ExclusionsSettingsView(
                {store,
                 queue,
                 {"io.orvane.tavlo", "Tavlo"},
                 useFileDialog ? ExclusionsSettingsView::FileChooser()
                               : [this](QWidget *) { return std::exchange(chosen, {}); }},
                parent);
        });
        navigation.requestedDestination.set(SettingsDestination::exclusions);
        window.show();
    }
    ~ExclusionsSettingsViewTest() override {
        // A test may have switched to another destination, in which case the cast gives null and
        // there is no alert to close.
        auto *shown = qobject_cast<ExclusionsSettingsView *>(window.currentPane());
        if (shown != nullptr && shown->alert() != nullptr) {
            shown->alert()->close();
        }
        window.hide();
    }

    [[nodiscard]] ExclusionsSettingsView &pane() const {
        return *qobject_cast<ExclusionsSettingsView *>(window.currentPane());
    }
    // Writes a minimal desktop entry and returns its path. The application's ID comes from the
    // file name without its extension, so "applications/org.kde.kate.desktop" is listed as
    // "org.kde.kate", while the row shows the given name.
    [[nodiscard]] std::filesystem::path entry(const std::string &relative,
                                              const std::string &name) const {
        folder.write(relative, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n");
        return folder.path() / relative;
    }
    // A missing key reads as empty text, so "nothing stored yet" can be compared with "".
    [[nodiscard]] std::string stored() const {
        return defaults.dataText("disabledApplications").value_or("");
    }
    // Plays a drag by hand: the enter event first, then the drop if the enter was accepted. The
    // events point to the local mime data, so they are sent synchronously instead of being posted.
    void drop(const std::vector<std::filesystem::path> &files, bool expectAccepted) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto &file : files) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        }
        data.setUrls(urls);
        auto *list = pane().list();
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list, &enter);
        EXPECT_EQ(enter.isAccepted(), expectAccepted);
        // Qt sends no drop to a widget that refused the enter event, so the helper stops here as
        // well.
        if (!expectAccepted) {
            return;
        }
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list, &dropped);
    }

    QApplication &application = test::settingsApplication();
    TemporaryFolder folder;
    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    InMemoryUserDefaults defaults;
    NotificationHub hub;
    // Takes the defaults, the hub and the log, so it has to be declared after them and before the
    // window whose pane uses it.
    DisabledApplicationStore store{defaults, hub, log, "en_US"};
    SettingsNavigation navigation;
    SettingsWindow window{{navigation, hub, defaults}};
    std::vector<std::filesystem::path> chosen;
    bool useFileDialog = false;
};

TEST_F(ExclusionsSettingsViewTest, AnEmptyListSaysSo) {
    EXPECT_FALSE(pane().list()->emptyText()->isHidden());
    EXPECT_EQ(pane().list()->emptyText()->text(), "No App Exclusions");
    EXPECT_TRUE(pane().list()->countText()->isHidden());
    EXPECT_FALSE(pane().list()->removeButton()->isEnabled());
}

TEST_F(ExclusionsSettingsViewTest, ApplicationsChosenInTheDialogAreStoredAndListed) {
    chosen = {entry("applications/org.gnome.TextEditor.desktop", "Text Editor"),
              entry("applications/org.kde.kate.desktop", "Kate")};
    QTest::mouseClick(pane().list()->addButton(), Qt::LeftButton);
    EXPECT_NE(stored().find("org.gnome.TextEditor"), std::string::npos) << stored();
    EXPECT_NE(stored().find("org.kde.kate"), std::string::npos) << stored();
    // Rows are ordered by name: Kate comes first although Text Editor was chosen first and has the
    // ID that sorts first.
    EXPECT_EQ(
        pane().list()->visibleRowIDs(),
        (QStringList{QStringLiteral("org.kde.kate"), QStringLiteral("org.gnome.TextEditor")}));
    EXPECT_EQ(pane().list()->countText()->text(), "2 apps");
    EXPECT_EQ(pane().alert(), nullptr);
    // Each row is read by its application's name.
    EXPECT_EQ(test::accessibleRows(pane().list()->listView()),
              (std::vector<test::AccessibleRow>{{"Kate", ""}, {"Text Editor", ""}}));
}

TEST_F(ExclusionsSettingsViewTest, ACancelledDialogChangesNothing) {
    // The prepared list is empty, and an empty result is how the chooser reports that the user
    // cancelled.
    QTest::mouseClick(pane().list()->addButton(), Qt::LeftButton);
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(pane().alert(), nullptr);
}

TEST_F(ExclusionsSettingsViewTest, ADroppedDesktopEntryIsAddedAndOtherFilesAreRefused) {
    const auto editor = entry("applications/org.gnome.TextEditor.desktop", "Text Editor");
    folder.write("notes.txt", "hello");
    drop({folder.path() / "notes.txt"}, false);
    EXPECT_EQ(stored(), "");

    const auto self = entry("applications/io.orvane.tavlo.desktop", "Tavlo");
    folder.write("applications/broken.desktop", "#!/bin/sh\necho hi\n");
    // The refusals do not hold back the valid entry. Tavlo's own entry and the file without a
    // desktop entry group end up as two lines of a single alert, in the order they were dropped.
    drop({editor, self, folder.path() / "applications" / "broken.desktop"}, true);
    EXPECT_NE(stored().find("org.gnome.TextEditor"), std::string::npos) << stored();
    EXPECT_EQ(stored().find("io.orvane.tavlo"), std::string::npos) << stored();
    ASSERT_NE(pane().alert(), nullptr);
    EXPECT_EQ(pane().alert()->windowTitle(), "Some applications could not be added");
    EXPECT_EQ(pane().alert()->text(),
              "Tavlo cannot disable itself.\nbroken.desktop has no bundle identifier.");
    // Accepting the alert has to clear the stored message too, not merely close the box.
    pane().alert()->accept();
    EXPECT_EQ(pane().errorMessage(), std::nullopt);
}

TEST_F(ExclusionsSettingsViewTest, TheFileDialogDoesNotBlockAndSurvivesAPaneSwitch) {
    useFileDialog = true;
    // The pane built by the fixture already holds the replacement chooser. Closing and showing the
    // window again makes the factory run with the flag set.
    window.close();
    navigation.requestedDestination.set(SettingsDestination::exclusions);
    window.show();
    const auto chosenEntry = entry("applications/org.kde.kate.desktop", "Kate");

    // A QPointer turns null when its object is deleted, which the end of this test depends on.
    QPointer pane = &this->pane();
    pane->chooseApplications();
    // Reaching this line with a dialog present shows that the call returned while the dialog was
    // open; a nested event loop would have held it.
    ASSERT_NE(pane->fileDialog(), nullptr);
    EXPECT_EQ(pane->fileDialog()->windowModality(), Qt::WindowModal);
    pane->fileDialog()->selectFile(QString::fromStdString(chosenEntry.string()));
    // QFileDialog's own accept() is protected, so it is called through the base class, where it is
    // public; being virtual, it still runs the QFileDialog version.
    static_cast<QDialog *>(pane->fileDialog())->accept();
    QApplication::processEvents();
    EXPECT_NE(stored().find("org.kde.kate"), std::string::npos) << stored();
    EXPECT_EQ(pane->fileDialog(), nullptr);

    // The window swaps panes while the dialog is up, as a request from the picker does.
    QTimer::singleShot(
        0, &window, [this] { navigation.requestedDestination.set(SettingsDestination::general); });
    // The timer set above fires only when events are processed, so the dialog is already open when
    // the pane is switched.
    pane->chooseApplications();
    QPointer<QFileDialog> dialog = pane->fileDialog();
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    // processEvents() leaves deferred deletions waiting when called outside a running event loop,
    // so they are delivered explicitly before the pointers are checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pane.isNull());
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(ExclusionsSettingsViewTest, RemovingTheSelectionUpdatesTheStore) {
    chosen = {entry("applications/a.desktop", "Alpha"), entry("applications/b.desktop", "Beta")};
    pane().chooseApplications();
    pane().list()->setSelection({QStringLiteral("a")});
    EXPECT_TRUE(pane().list()->removeButton()->isEnabled());
    QTest::mouseClick(pane().list()->removeButton(), Qt::LeftButton);
    // The quotes are part of the search: a bare letter a would also be found in the remaining name
    // "Beta".
    EXPECT_EQ(stored().find("\"a\""), std::string::npos) << stored();
    EXPECT_NE(stored().find("\"b\""), std::string::npos) << stored();
    EXPECT_EQ(pane().list()->visibleRowIDs(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(pane().list()->countText()->text(), "1 app");

    pane().list()->setSelection({QStringLiteral("b")});
    // The key press goes to the inner list view and must remove the selection just as the button
    // does.
    QTest::keyClick(pane().list()->listView(), Qt::Key_Delete);
    EXPECT_EQ(store.applications().value().size(), 0U);
}

TEST_F(ExclusionsSettingsViewTest, FollowsChangesMadeElsewhere) {
    // Goes past the pane and writes to the store, so the row can appear only if the pane follows
    // the store's changes.
    store.add({"org.example.App", "Example", std::nullopt});
    EXPECT_EQ(pane().list()->visibleRowIDs(), QStringList{QStringLiteral("org.example.App")});
}

TEST_F(ExclusionsSettingsViewTest, WritesScreenshots) {
    store.add({"org.gnome.TextEditor", "Text Editor", std::nullopt});
    store.add({"org.kde.kate", "Kate", std::nullopt});
    store.add({"firefox", "Firefox", std::nullopt});
    for (const bool dark : {false, true}) {
        ThemeController::apply(dark ? Theme::dark : Theme::light, {&window});
        test::saveSettingsScreenshot(window, "exclusions", dark, 540);
    }
}

} // namespace
} // namespace tavlo
