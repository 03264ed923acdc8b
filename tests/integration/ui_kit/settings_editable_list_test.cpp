/*
 * Exercises an editable list, a detector for clicks outside its own area and a modifier that
 * blocks a control and puts a badge on it. The list tests share a window that fills the list with
 * numbered rows and copies each reported selection into its own set, so a test can read what a
 * caller would have received. Clicks and keys go through QTest, while drags are hand-built events
 * sent straight to the list. The detector and the modifier get plain windows of their own.
 */
#include "ui_kit/view/settings_editable_list.h"

#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "integration/ui_kit/ui_kit_fixture.h"
#include "ui_kit/view/click_outside_detector.h"
#include "ui_kit/view/coming_soon_badge.h"

namespace tavlo {
namespace {

// Numbers the rows from 1, so a count of 3 gives Row 1 to Row 3 and 0 gives an empty vector. The
// name is both the row's identifier, as used by setSelection and visibleRowIDs, and the label's
// text. The second member is a factory for the row's widget; it captures the name by value because
// the loop variable is gone by the time the list calls it.
std::vector<SettingsEditableList::Row> rowsNamed(int count) {
    std::vector<SettingsEditableList::Row> rows;
    for (int i = 1; i <= count; ++i) {
        const auto name = QStringLiteral("Row %1").arg(i);
        rows.push_back({name, [name]() { return new QLabel(name); }});
    }
    return rows;
}

SettingsEditableList::Configuration configuration() {
    SettingsEditableList::Configuration config;
    config.emptyLabel = "No excluded apps";
    config.listLabel = "Excluded apps";
    config.addLabel = "Add app";
    config.removeLabel = "Remove app";
    config.addHelp = "Add an app";
    return config;
}

// The list in a window with a button beside it, the selection written back as a pane would.
struct ListWindow {
    // Owns the list and the button through its layout, so the raw pointers below need no delete
    // and stay valid as long as this window does.
    QWidget window;
    SettingsEditableList *list = nullptr;
    QPushButton *elsewhere = nullptr;
    std::set<QString> selection;

    explicit ListWindow(int rows, bool dark = false) {
        test::applyKitScheme(window, dark);
        auto *layout = new QVBoxLayout(&window);
        list = new SettingsEditableList(configuration());
        elsewhere = new QPushButton("Elsewhere");
        layout->addWidget(list);
        layout->addWidget(elsewhere);
        layout->addStretch(1);
        list->setRows(rowsNamed(rows));
        list->setCountLabel(QStringLiteral("%1 apps").arg(rows));
        // The lambda keeps a pointer to this struct, so the struct must stay where it was built;
        // the QWidget member already rules out copying and moving it.
        QObject::connect(list, &SettingsEditableList::selectionChanged, &window,
                         [this](const std::set<QString> &s) { selection = s; });
        window.resize(360, 420);
        window.show();
    }
};

TEST(SettingsEditableList, EmptyListShowsItsTextAndNoCount) {
    test::kitApplication();
    ListWindow w(0);
    // isVisible is true only if the parents are shown as well, so these checks need the window
    // that the constructor has shown. The count stays hidden although a label reading "0 apps" was
    // set.
    EXPECT_TRUE(w.list->emptyText()->isVisible());
    EXPECT_FALSE(w.list->listView()->isVisible());
    EXPECT_FALSE(w.list->countText()->isVisible());
    EXPECT_FALSE(w.list->removeButton()->isEnabled());
    EXPECT_TRUE(w.list->addButton()->isEnabled());
}

TEST(SettingsEditableList, LongListCollapsesAndShowAllExpandsIt) {
    test::kitApplication();
    ListWindow w(7);
    // Seven rows are one more than the collapsed list shows, the smallest case that brings up the
    // button.
    EXPECT_EQ(w.list->visibleRowIDs().size(), 6);
    EXPECT_EQ(w.list->listView()->height(), 274);
    ASSERT_NE(w.list->showAllButton(), nullptr);
    EXPECT_EQ(w.list->showAllButton()->text(), "Show all");
    QTest::mouseClick(w.list->showAllButton(), Qt::LeftButton);
    // Waits for both conditions, so the test does not depend on whether the flag or the rows
    // change first, and the height is read only once both hold.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.list->isExpanded() &&
                                             w.list->visibleRowIDs().size() == 7; }));
    // One more row on view adds 38 pixels, 312 against 274. Both heights are exact, so a change to
    // the row height or the padding has to be carried over to these numbers.
    EXPECT_EQ(w.list->listView()->height(), 312);
    EXPECT_EQ(w.list->showAllButton()->text(), "Show less");
}

TEST(SettingsEditableList, SelectedRowBeyondSixStaysOnViewAndEnablesRemove) {
    test::kitApplication();
    ListWindow w(9);
    // Row 8 lies past the first six and is added after them, while Row 7 and Row 9 stay hidden.
    // That is why the button to show all is still there with seven rows on view.
    w.list->setSelection({"Row 8"});
    EXPECT_EQ(w.list->visibleRowIDs(),
              QStringList({"Row 1", "Row 2", "Row 3", "Row 4", "Row 5", "Row 6", "Row 8"}));
    EXPECT_NE(w.list->showAllButton(), nullptr);
    EXPECT_TRUE(w.list->removeButton()->isEnabled());
    EXPECT_FALSE(w.list->allowsReordering());
}

TEST(SettingsEditableList, ClickElsewhereInTheWindowClearsTheSelectionButAClickInsideDoesNot) {
    test::kitApplication();
    ListWindow w(3);
    auto *view = w.list->listView();
    // visualItemRect answers in viewport coordinates, so the click must go to the viewport and not
    // to the list view itself.
    const auto second = view->visualItemRect(view->item(1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(w.selection, std::set<QString>{"Row 2"});
    // The remove button belongs to the list, so pressing it counts as inside. If the press cleared
    // the selection, a removal would have nothing left to act on.
    QTest::mouseClick(w.list->removeButton(), Qt::LeftButton);
    EXPECT_EQ(w.selection, std::set<QString>{"Row 2"});
    QTest::mouseClick(w.elsewhere, Qt::LeftButton);
    EXPECT_TRUE(w.selection.empty());
    EXPECT_FALSE(w.list->removeButton()->isEnabled());
}

TEST(SettingsEditableList, DoubleClickRunsThePrimaryActionWithTheSelection) {
    test::kitApplication();
    ListWindow w(3);
    std::set<QString> acted;
    w.list->setPrimaryAction([&](const std::set<QString> &s) { acted = s; });
    auto *view = w.list->listView();
    const auto first = view->visualItemRect(view->item(0)).center();
    // Selects the row first, so the action that the double click starts has a selection to
    // receive.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(acted, std::set<QString>{"Row 1"});
}

TEST(SettingsEditableList, DropHandsOnOnlyAcceptableFilesAndRefusesWithoutAFileDrop) {
    test::kitApplication();
    ListWindow w(1);
    QMimeData data;
    // One path that the filter below accepts and one that it refuses. The same data thus shows
    // that a mixed drag is accepted as a whole and then cut down to the acceptable paths. The
    // filter looks only at the text of the path, so the files need not exist.
    data.setUrls({QUrl::fromLocalFile("/usr/share/applications/org.gnome.TextEditor.desktop"),
                  QUrl::fromLocalFile("/tmp/notes.txt")});
    // sendEvent runs the handler before it returns and does not take ownership, so the events can
    // live on the stack and their accepted state can be read at once.
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(w.list, &refused);
    EXPECT_FALSE(refused.isAccepted());

    QStringList dropped;
    w.list->setFileDrop(SettingsEditableList::FileDrop{
        [](const QString &path) { return path.endsWith(".desktop"); },
        [&](const QStringList &paths) { dropped = paths; }});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(w.list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(w.list->isDropTargeted());
    // Qt sends no drag-leave event after a drop, so handling the drop must itself end the targeted
    // state that the drag-enter began.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(w.list, &drop);
    EXPECT_FALSE(w.list->isDropTargeted());
    EXPECT_EQ(dropped, QStringList({"/usr/share/applications/org.gnome.TextEditor.desktop"}));
}

TEST(SettingsEditableList, Screenshots) {
    test::kitApplication();
    for (const bool dark : {false, true}) {
        // Eight rows are enough to collapse the list, so the pictures include the button to show
        // all as well as a selected row.
        ListWindow w(8, dark);
        w.list->setSelection({"Row 2"});
        test::saveKitScreenshot(w.window, dark ? "settings_editable_list_dark"
                                               : "settings_editable_list_light");
    }
}

TEST(ClickOutsideDetector, ReportsLeftPressesOutsideInItsWindowOnly) {
    test::kitApplication();
    QWidget window;
    auto *inside = new QPushButton("Inside", &window);
    inside->setGeometry(10, 10, 100, 30);
    auto *outside = new QPushButton("Outside", &window);
    outside->setGeometry(10, 100, 100, 30);
    auto *detector = new ClickOutsideDetector(&window);
    // Covers the window down to y 50, so the first button, at y 10 to 40, lies within it and the
    // second, starting at y 100, does not. The detector was created after the buttons and is
    // stacked above the first one, yet that button must still get its click.
    detector->setGeometry(0, 0, 200, 50);
    int reports = 0;
    detector->setOnClickOutside([&] { ++reports; });
    // The click counters show that the detector only watches: a press that it reports still
    // reaches the button under the pointer.
    int insideClicks = 0;
    int outsideClicks = 0;
    QObject::connect(inside, &QPushButton::clicked, [&] { ++insideClicks; });
    QObject::connect(outside, &QPushButton::clicked, [&] { ++outsideClicks; });
    window.resize(220, 160);
    window.show();
    QWidget other;
    auto *otherButton = new QPushButton("Other", &other);
    other.show();

    QTest::mouseClick(inside, Qt::LeftButton);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(insideClicks, 1);
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(outsideClicks, 1);
    // Neither a right press outside the area nor a left press in another window counts, so the
    // total stays at 1.
    QTest::mouseClick(outside, Qt::RightButton);
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(reports, 1);
    // Hiding the detector ends its monitoring, so the same click that was reported before no
    // longer is.
    detector->hide();
    EXPECT_FALSE(detector->isMonitoring());
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_EQ(reports, 1);
}

TEST(ComingSoonModifier, BlocksClicksAndKeysAndReadsComingSoon) {
    test::kitApplication();
    for (const bool dark : {false, true}) {
        QWidget window;
        test::applyKitScheme(window, dark);
        auto *layout = new QVBoxLayout(&window);
        auto *option = new QPushButton("Liquid glass picker");
        option->setMinimumHeight(80);
        layout->addWidget(option);
        int clicks = 0;
        QObject::connect(option, &QPushButton::clicked, [&] { ++clicks; });
        auto *badge = ComingSoonModifier::apply(*option);
        window.resize(300, 120);
        window.show();
        // A push button reacts to the mouse and to the space key, so both ways are tried before
        // the counter is checked.
        QTest::mouseClick(option, Qt::LeftButton);
        QTest::keyClick(option, Qt::Key_Space);
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(option->isEnabled());
        EXPECT_EQ(option->accessibleDescription(), "Coming soon");
        EXPECT_TRUE(badge->isVisible());
        // Each geometry is relative to the widget's parent, so comparing them makes sense as long
        // as the badge is a sibling of the option and not its child.
        EXPECT_TRUE(option->geometry().contains(badge->geometry().center()));
        test::saveKitScreenshot(window, dark ? "coming_soon_badge_dark" : "coming_soon_badge_light");
    }
}

} // namespace
} // namespace tavlo
