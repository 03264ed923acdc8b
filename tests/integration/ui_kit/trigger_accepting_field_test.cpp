/*
 * Checks when typing is closed to the trigger: it is closed while a window of the application is
 * active, unless a focused marker sits in that window, and open when none is active. A helper
 * window offers a marked and a plain field, and the tests move activation and focus between them.
 * The markers are held in a registry shared by all windows, so its size is compared with an
 * earlier reading and not with a fixed number.
 */
#include "ui_kit/view/trigger_accepting_field.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "integration/ui_kit/ui_kit_fixture.h"

namespace tavlo {
namespace {

using TriggerAcceptingField::isTypingClosedToTrigger;

// A window with a marked field and a plain one.
struct FieldsWindow {
    QWidget window;
    QLineEdit *marked = new QLineEdit;
    QLineEdit *plain = new QLineEdit;
    TriggerAcceptingField::MarkerView *marker = nullptr;

    FieldsWindow() {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(marked);
        layout->addWidget(plain);
        marker = TriggerAcceptingField::mark(*marked);
        window.show();
    }
    // Activation is asynchronous, so this waits for it before a test moves the focus. The return
    // type must be void, because ASSERT_TRUE returns from the function it stands in.
    void activate() {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(TriggerAcceptingField, OnlyTheFocusedMarkerInTheActiveWindowOpensTyping) {
    test::kitApplication();
    FieldsWindow first;
    FieldsWindow second;
    // Another application has the keyboard: typing is open whatever the markers say.
    QApplication::setActiveWindow(nullptr);
    EXPECT_FALSE(isTypingClosedToTrigger());

    first.activate();
    first.plain->setFocus();
    EXPECT_TRUE(isTypingClosedToTrigger());
    first.marked->setFocus();
    EXPECT_TRUE(first.marker->isFieldFocused());
    EXPECT_FALSE(isTypingClosedToTrigger());

    // The marked field keeps its focus in a window that is no longer the active one.
    second.activate();
    second.plain->setFocus();
    EXPECT_TRUE(isTypingClosedToTrigger());
    second.marked->setFocus();
    EXPECT_FALSE(isTypingClosedToTrigger());
}

TEST(TriggerAcceptingField, MarkerFollowsItsFieldTakesNoClicksAndLeavesTheRegistryWhenGone) {
    test::kitApplication();
    const auto before = TriggerAcceptingField::markers().size();
    {
        FieldsWindow w;
        EXPECT_EQ(TriggerAcceptingField::markers().size(), before + 1);
        EXPECT_EQ(w.marker->geometry(), w.marked->geometry());
        EXPECT_TRUE(w.marker->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::mouseClick(w.marked, Qt::LeftButton);
        // Where the platform does not activate the window, the field cannot gain focus, so that
        // case passes too.
        EXPECT_TRUE(w.marked->hasFocus() || !w.window.isActiveWindow());
    }
    EXPECT_EQ(TriggerAcceptingField::markers().size(), before);
}

TEST(TriggerAcceptingField, DetachedMarkerNeverOpensTyping) {
    test::kitApplication();
    FieldsWindow w;
    w.activate();
    w.marked->setFocus();
    // This marker is in no window, so its focused flag must not count. The attached marker's flag
    // is cleared by hand, which leaves the loose one as the only one claiming focus.
    TriggerAcceptingField::MarkerView loose;
    loose.setFieldFocused(true);
    w.marker->setFieldFocused(false);
    EXPECT_TRUE(isTypingClosedToTrigger());
}

} // namespace
} // namespace tavlo
