// This program's own fields as the focus tracking and the trigger session read them: in-process,
// through the widgets, never over the accessibility bus; other processes still go to the desktop.
#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "accessibility/focused_element_identity.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/text_input_eligibility.h"
#include "platform/qt/text_editing/own_process_accessibility.h"
#include "platform/qt/text_editing/qt_field_element.h"
#include "platform/qt/text_editing/qt_text_editing_target.h"
#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"

namespace tavlo {
namespace {

constexpr std::int32_t kOwnProcess = 4242;
constexpr std::int32_t kOtherProcess = 77;

class OwnWindowElements : public testing::Test {
public:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "tavlo_insertion_integration_tests";
            static char *argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QApplication(argc, argv);
        }
    }

protected:
    OwnWindowElements() {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(line);
        layout->addWidget(password);
        layout->addWidget(text);
        layout->addWidget(button);
        password->setEchoMode(QLineEdit::Password);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
    AccessibilityElementRef focusedElement(QWidget *widget) {
        widget->setFocus();
        QApplication::processEvents();
        const auto application = own.applicationElement(kOwnProcess);
        EXPECT_TRUE(application);
        if (!application) {
            return nullptr;
        }
        const auto focused = application->focusedUIElement();
        return focused ? *focused : nullptr;
    }

    QWidget window;
    QLineEdit *line = new QLineEdit;
    QLineEdit *password = new QLineEdit;
    QTextEdit *text = new QTextEdit;
    QPushButton *button = new QPushButton("OK");
    FakeAccessibilityPlatform desktop;
    OwnProcessAccessibility own{desktop, kOwnProcess};
};

TEST_F(OwnWindowElements, TheFocusedLineFieldReadsLikeAnotherApplicationsTextField) {
    line->setText(QString::fromUtf8("say 😄 :smi"));
    line->setCursorPosition(11);
    const auto element = focusedElement(line);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), "AXTextField");
    EXPECT_EQ(evaluateTextInputEligibility(*element), TextInputEligibility::editable);
    EXPECT_EQ(element->value(), "say 😄 :smi");
    // UTF-16 offsets: the emoji counts two.
    EXPECT_EQ(element->selectedTextRange(), (TextRange{11, 0}));
    EXPECT_EQ(element->string({7, 4}), ":smi");
    EXPECT_EQ(element->string({9, 5}), std::nullopt) << "a range past the end answers nothing";
    EXPECT_EQ(element->line(11), 0);
    const auto frame = element->frame();
    const auto caret = element->bounds({7, 1});
    ASSERT_TRUE(frame && caret);
    EXPECT_GE(caret->x, frame->x);
    EXPECT_LE(caret->maxX(), frame->maxX());
    EXPECT_GE(caret->y, frame->y);
    EXPECT_LE(caret->maxY(), frame->maxY());
    EXPECT_EQ(element->roleReadError(), kAXErrorSuccess);
    EXPECT_EQ(desktop.applicationElementCalls, 0) << "our own process never goes to the bus";
}

TEST_F(OwnWindowElements, FieldKindsAndFocusDecideWhatTheTrackerSees) {
    EXPECT_EQ(evaluateTextInputEligibility(*focusedElement(password)),
              TextInputEligibility::secure);
    EXPECT_EQ(focusedElement(password)->value(), std::nullopt) << "a password is never read";

    text->setPlainText("first\nsecond :ta");
    auto cursor = text->textCursor();
    cursor.setPosition(16);
    text->setTextCursor(cursor);
    const auto area = focusedElement(text);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->role(), "AXTextArea");
    EXPECT_EQ(area->selectedTextRange(), (TextRange{16, 0}));
    EXPECT_EQ(area->line(16), 1);
    EXPECT_EQ(area->range(1), (TextRange{6, 10}));
    EXPECT_TRUE(area->bounds({13, 1}));

    // Focus on a button: read, but no element, as for an application whose focus is on no field.
    const auto onButton = focusedElement(button);
    EXPECT_EQ(onButton, nullptr);
}

TEST_F(OwnWindowElements, TheTrackersIdentityOfAFieldIsTheInsertionTargetsIdentity) {
    const auto element = focusedElement(line);
    ASSERT_TRUE(element);
    const auto identity = FocusedElementIdentity::make(
        {static_cast<std::int32_t>(QCoreApplication::applicationPid()), {}, {}}, element);
    QtTextEditingTargetProvider targets;
    const auto target = targets.focusedTarget();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->identity() == identity);

    text->setFocus();
    QApplication::processEvents();
    const auto other = targets.focusedTarget();
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->identity() == identity) << "another field is another target";
}

TEST_F(OwnWindowElements, EditsThroughTheElementLandInTheField) {
    line->setText("hello :smi");
    const auto element = focusedElement(line);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->deleteText({6, 4}), kAXErrorSuccess);
    EXPECT_EQ(element->insertText(6, "😄"), kAXErrorSuccess);
    EXPECT_EQ(line->text(), QString::fromUtf8("hello 😄"));
    EXPECT_EQ(element->setSelectedTextRange({0, 5}), kAXErrorSuccess);
    EXPECT_EQ(line->selectedText(), "hello");
    EXPECT_EQ(element->setSelectedTextRange({0, 50}), kAXErrorFailure);
    line->setReadOnly(true);
    EXPECT_EQ(element->insertText(0, "x"), kAXErrorFailure);
}

TEST_F(OwnWindowElements, OtherProcessesGoToTheDesktop) {
    const AccessibilityElementRef other = FakeAccessibilityElement::make(1, "AXApplication");
    desktop.applications[kOtherProcess] = other;
    EXPECT_EQ(own.applicationElement(kOtherProcess), other);
    const auto registered = own.observe(
        kOtherProcess, other, kAXFocusedUIElementChangedNotification, [](std::string_view) {});
    ASSERT_TRUE(registered);
    EXPECT_EQ(desktop.liveRegistrations(kAXFocusedUIElementChangedNotification), 1);
}

TEST_F(OwnWindowElements, FocusAndCaretNotificationsArriveOnALaterTurnUntilTheTokenGoes) {
    line->setText("abc");
    const auto element = focusedElement(line);
    ASSERT_TRUE(element);
    std::vector<std::string> heard;
    const auto listen = [&heard](std::string_view name) { heard.emplace_back(name); };
    auto focus = own.observe(kOwnProcess, own.applicationElement(kOwnProcess),
                             kAXFocusedUIElementChangedNotification, listen);
    auto caret = own.observe(kOwnProcess, element, kAXSelectedTextChangedNotification, listen);
    ASSERT_TRUE(focus && *focus && caret && *caret);

    line->setCursorPosition(1);
    EXPECT_TRUE(heard.empty()) << "never inside the widget's own signal";
    QApplication::processEvents();
    EXPECT_EQ(heard, (std::vector<std::string>{std::string(kAXSelectedTextChangedNotification)}));

    heard.clear();
    text->setFocus();
    QApplication::processEvents();
    EXPECT_NE(
        std::find(heard.begin(), heard.end(), std::string(kAXFocusedUIElementChangedNotification)),
        heard.end());

    focus->reset();
    caret->reset();
    heard.clear();
    line->setFocus();
    line->setCursorPosition(2);
    QApplication::processEvents();
    EXPECT_TRUE(heard.empty());
}

} // namespace
} // namespace tavlo
