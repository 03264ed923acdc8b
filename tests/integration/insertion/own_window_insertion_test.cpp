// The replacer writing into this program's own fields through Qt (never over the accessibility bus).
#include "debug_log/debug_log.h"
#include "insertion/revalidated_selection_typer.h"
#include "insertion/verified_text_replacer.h"
#include "platform/qt/text_editing/qt_text_editing_target.h"
#include "support/fake_keystroke_simulator.h"
#include "support/inline_insertion_pacing.h"
#include "support/manual_clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tavlo {
namespace {

// The application exists only while tests run (test discovery starts the binary without a display).
class OwnWindowInsertion : public testing::Test {
public:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "tavlo_insertion_integration_tests";
            static char *argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", "offscreen");
            application = new QApplication(argc, argv);
        }
    }
    static QApplication *application;
};

QApplication *OwnWindowInsertion::application = nullptr;

struct OwnWindowFixture {
    OwnWindowFixture() {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(line);
        layout->addWidget(text);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
    FocusedElementIdentity focus(QWidget *widget) {
        widget->setFocus();
        QApplication::processEvents();
        const auto target = provider.focusedTarget();
        EXPECT_TRUE(target);
        return target ? target->identity() : FocusedElementIdentity{};
    }

    QWidget window;
    QLineEdit *line = new QLineEdit;
    QTextEdit *text = new QTextEdit;
    ManualClock clock;
    DebugLog log{clock};
    QtTextEditingTargetProvider provider;
    InlineInsertionPacing pacing{clock};
    FakeKeystrokeSimulator keys{[] { return FakeElementRef{}; }};
    RevalidatedSelectionTyper typer{provider, pacing, [this](std::string_view t) { return keys.postText(t); }};
    VerifiedTextReplacer replacer{{provider, keys, typer, log, pacing, clock}};
    std::stop_source stop;
};

TEST_F(OwnWindowInsertion, ReplacesTheTriggerInALineFieldAndKeepsTheRest) {
    OwnWindowFixture f;
    f.line->setText("hello :smi and more");
    f.line->setCursorPosition(10);
    const auto identity = f.focus(f.line);
    EXPECT_EQ(f.replacer.replace(":smi", "😄", identity, TriggerTextEvidence::accessibility, f.stop.get_token()),
              DirectReplacementResult::replaced);
    EXPECT_EQ(f.line->text(), QString::fromUtf8("hello 😄 and more"));
    EXPECT_EQ(f.line->cursorPosition(), 8);
    EXPECT_TRUE(f.keys.posted.empty());
}

TEST_F(OwnWindowInsertion, ReplacesTheTriggerInAMultiLineField) {
    OwnWindowFixture f;
    f.text->setPlainText("first line\nsay :smi");
    auto cursor = f.text->textCursor();
    cursor.movePosition(QTextCursor::End);
    f.text->setTextCursor(cursor);
    const auto identity = f.focus(f.text);
    EXPECT_EQ(f.replacer.replace(":smi", "", identity, TriggerTextEvidence::accessibility, f.stop.get_token()),
              DirectReplacementResult::replaced);
    EXPECT_EQ(f.text->toPlainText(), "first line\nsay ");
}

TEST_F(OwnWindowInsertion, AReadOnlyFieldIsNeverWritten) {
    OwnWindowFixture f;
    f.line->setText("look :smi");
    f.line->setReadOnly(true);
    const auto identity = f.focus(f.line);
    f.keys.refusesKeys = true;
    EXPECT_EQ(f.replacer.replace(":smi", "😄", identity, TriggerTextEvidence::accessibility, f.stop.get_token()),
              DirectReplacementResult::aborted);
    EXPECT_EQ(f.line->text(), "look :smi");
}

} // namespace
} // namespace tavlo
