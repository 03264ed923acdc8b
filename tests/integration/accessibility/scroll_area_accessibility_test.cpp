// The accessibility elements of the widget classes the program's windows are made of, asked as a
// client on the bus asks them: every index below the count names a child, the index at the count
// and past it name none, also once a scroll bar has hidden since the count was read.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "platform/qt/accessibility/scroll_area_accessibility.h"

namespace tavlo {
namespace {

class ScrollAreaAccessibilityTest : public testing::Test {
protected:
    // One application for every test, never destroyed: torn down among the static destructors at
    // exit it would crash the finished process.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "scroll_area_accessibility_test";
        static char *argv[] = {name, nullptr};
        static auto *application = new QApplication(argc, argv);
        (void)application;
        installScrollAreaAccessibility();
    }

    // A window of its own, shown, so that scroll bars show or hide as they would on screen.
    template <class Widget> Widget *shown(Widget *widget, QSize size = {240, 120}) {
        windows_.emplace_back(widget);
        widget->resize(size);
        widget->show();
        QApplication::processEvents();
        return widget;
    }

    // A scroll area whose content is taller than its view: the vertical bar shows.
    QScrollArea *overflowingScrollArea() {
        auto *area = new QScrollArea;
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        for (int row = 0; row < 20; ++row) {
            rows->addWidget(new QLabel(QStringLiteral("Row %1").arg(row)));
        }
        area->setWidget(content);
        return shown(area);
    }

    std::vector<std::unique_ptr<QWidget>> windows_;
};

// A widget that scrolls through an area of its own, as the picker's grid and others do.
class PaintedScrollArea : public QAbstractScrollArea {};

TEST_F(ScrollAreaAccessibilityTest, NoIndexPastTheLastChildNamesAChild) {
    struct Case {
        std::string name;
        std::function<QWidget *()> make;
    };
    const std::vector<Case> cases{
        {"scroll area with its bar shown", [&] { return overflowingScrollArea(); }},
        {"scroll area with nothing to scroll", [&] { return shown(new QScrollArea); }},
        {"scroll area of a custom widget", [&] { return shown(new PaintedScrollArea); }},
        {"list", [&] {
             auto *list = new QListWidget;
             list->addItems({QStringLiteral("English"), QStringLiteral("German")});
             return shown(list);
         }},
        {"plain text editor", [&] { return shown(new QPlainTextEdit(QStringLiteral("text"))); }},
        {"rich text editor", [&] { return shown(new QTextEdit(QStringLiteral("text"))); }},
        {"combo box", [&] {
             auto *box = new QComboBox;
             box->addItems({QStringLiteral("Favorites"), QStringLiteral("Recent")});
             return shown(box);
         }},
        {"line edit", [&] { return shown(new QLineEdit(QStringLiteral("text"))); }},
        {"label", [&] { return shown(new QLabel(QStringLiteral("text"))); }},
        {"tool button", [&] { return shown(new QToolButton); }},
        {"menu", [&] {
             auto *menu = new QMenu;
             menu->addAction(QStringLiteral("Copy"));
             menu->addAction(QStringLiteral("Hide"));
             windows_.emplace_back(menu);
             return menu;
         }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(row.make());
        ASSERT_NE(element, nullptr);
        const int count = element->childCount();
        for (int index = 0; index < count; ++index) {
            EXPECT_NE(element->child(index), nullptr) << "index " << index;
        }
        EXPECT_EQ(element->child(count), nullptr);
        EXPECT_EQ(element->child(count + 1), nullptr);
    }
}

// The element read its count with the bar shown; the bar hides before the client asks for the
// last child it counted.
TEST_F(ScrollAreaAccessibilityTest, AChildCountedBeforeTheBarHidNamesNoChild) {
    auto *area = overflowingScrollArea();
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->childCount(), 2) << "the viewport and the vertical bar";
    const auto *bar = element->child(1);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->object(), area->verticalScrollBar()->parentWidget());

    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QApplication::processEvents();
    EXPECT_EQ(element->childCount(), 1);
    EXPECT_EQ(element->child(1), nullptr);
    EXPECT_EQ(element->indexOfChild(QAccessible::queryAccessibleInterface(area->viewport())), 0);
}

// Widgets built on scroll areas keep the elements Qt makes for them: a text editor still offers
// its text, a list still reads as a list.
TEST_F(ScrollAreaAccessibilityTest, EditorsAndListsKeepTheirOwnElements) {
    auto *editor = shown(new QPlainTextEdit(QStringLiteral("hello")));
    QAccessibleInterface *editorElement = QAccessible::queryAccessibleInterface(editor);
    ASSERT_NE(editorElement, nullptr);
    ASSERT_NE(editorElement->textInterface(), nullptr);
    EXPECT_EQ(editorElement->textInterface()->text(0, 5), QStringLiteral("hello"));

    auto *list = shown(new QListWidget);
    list->addItem(QStringLiteral("English"));
    QAccessibleInterface *listElement = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listElement, nullptr);
    EXPECT_EQ(listElement->role(), QAccessible::List);

    QAccessibleInterface *areaElement = QAccessible::queryAccessibleInterface(shown(new QScrollArea));
    ASSERT_NE(areaElement, nullptr);
    EXPECT_EQ(areaElement->role(), QAccessible::Client);
}

} // namespace
} // namespace tavlo
