/*
 * Types into a real search field inside a shown window and checks what it reports to its host. The
 * fixture wires three callbacks that record query changes, navigation keys and escapes in an empty
 * field, and hostHandles sets the answer given for a navigation key. Tests send key events and
 * then compare these records with the field's own text, caret and focus.
 */
#include "picker_ui/view/emoji_search_field.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "integration/picker_window/picker_window_application.h"

namespace tavlo {
namespace {

QApplication &searchFieldApplication() { return test::pickerWindowApplication(); }

class EmojiSearchFieldTest : public testing::Test {
protected:
    void SetUp() override {
        searchFieldApplication();
        window = std::make_unique<QWidget>();
        // The window owns the field as its Qt parent, so the fixture keeps only a plain pointer.
        field = new EmojiSearchField(window.get());
        field->setOnQueryChange(
            [this](const QString &text) { changes.push_back(text.toStdString()); });
        field->setOnNavigationKey([this](NavigationKey key) {
            keys.push_back(key);
            return hostHandles;
        });
        field->setOnEscapeWhenEmpty([this] { ++escapes; });
        window->show();
        // Showing and focus are settled by the event loop, so the tests start after a short turn
        // of it.
        QTest::qWait(20);
    }

    std::unique_ptr<QWidget> window;
    EmojiSearchField *field = nullptr;
    std::vector<std::string> changes;
    std::vector<NavigationKey> keys;
    bool hostHandles = true;
    int escapes = 0;
};

TEST_F(EmojiSearchFieldTest, ReportsEveryKeystrokeAndTakesTheFocusOnce) {
    EXPECT_TRUE(field->hasRequestedFocus());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->placeholderText(), "Search");
    QTest::keyClicks(field, "cat");
    EXPECT_EQ(changes, (std::vector<std::string>{"c", "ca", "cat"}));
    EXPECT_EQ(field->query(), "cat");
}

TEST_F(EmojiSearchFieldTest, EscapeClearsFirstThenTellsTheHost) {
    QTest::keyClicks(field, "cat");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    // Clearing by Escape is reported like any other edit, as an empty query.
    EXPECT_EQ(changes.back(), "");
    EXPECT_EQ(escapes, 0);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
}

TEST_F(EmojiSearchFieldTest, ReturnKeysBecomeEnterAndDeclinedArrowsMoveTheCaret) {
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(keys, (std::vector<NavigationKey>{NavigationKey::enter, NavigationKey::enter}));

    QTest::keyClicks(field, "cat");
    // After "cat" the caret stands at 3. A declined Left falls through to the field and moves it
    // to 2; the handled one below is swallowed and leaves it there.
    hostHandles = false;
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 2);
    hostHandles = true;
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 2);
}

TEST_F(EmojiSearchFieldTest, HostQueryWaitsUntilEditingEnds) {
    QTest::keyClicks(field, "ca");
    // A query from the host must not overwrite what the user is typing, so it is held until the
    // focus leaves.
    field->setQuery("dog");
    EXPECT_EQ(field->text(), "ca");
    field->clearFocus();
    EXPECT_EQ(field->text(), "dog");
    EXPECT_EQ(field->query(), "dog");
}

TEST_F(EmojiSearchFieldTest, ANewFieldAsksForTheFocusAgain) {
    // Deleting a child also removes it from its parent, so the window will not delete it again;
    // the test uses only the second field afterwards.
    delete field;
    auto *second = new EmojiSearchField(window.get());
    second->show();
    QTest::qWait(20);
    EXPECT_TRUE(second->hasRequestedFocus());
    EXPECT_TRUE(second->hasFocus());
}

} // namespace
} // namespace tavlo
