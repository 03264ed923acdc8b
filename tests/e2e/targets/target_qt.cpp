// A Qt Widgets application for the end-to-end tests: a line field, a password field and a multi-line
// field. It prints "READY", "FOCUSIN <field>" and every key its fields receive on stdout, and obeys
// commands on stdin, one a line: "focus <field>", "set <field> <text>", "caret <field> <offset>",
// "activate", "open second" (a second window of the process, with the field "second" and the
// button "button", takes the focus), "quit"; each answers "OK <command>". With TARGET_STATE_FILE set it writes its fields
// there every 100 ms (the line's text also as UTF-16 hex), renamed into place.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Logs keys and focus from one place: installed on the application, the filter runs before an
// event reaches its object, so no field needs a handler of its own.
class KeyLogger final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        // Qt hands a key to the window's QWindow before the widget, and passes an ignored key on
        // to the parent widget. Skipping non-widgets and unnamed objects, such as the two windows
        // here, keeps those passes from being printed.
        if (!object->isWidgetType() || object->objectName().isEmpty()) {
            return false;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            std::printf("KEY %s key=0x%x text=\"%s\" widget=%s\n", event->type() == QEvent::KeyPress ? "press" : "release",
                        key->key(), key->text().toUtf8().constData(), object->objectName().toUtf8().constData());
            std::fflush(stdout);
        } else if (event->type() == QEvent::FocusIn) {
            std::printf("FOCUSIN %s\n", object->objectName().toUtf8().constData());
            std::fflush(stdout);
        }
        // Returning false lets the event go on, so the field still gets the key.
        return false;
    }
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Tavlo Qt Target");
    // The layouts hand the fields to their window, which deletes them. Both windows are declared
    // after app, so they are destroyed before it.
    auto *layout = new QVBoxLayout(&window);
    auto *line = new QLineEdit;
    line->setObjectName("line");
    line->setAccessibleName("Line");
    auto *password = new QLineEdit;
    password->setObjectName("password");
    password->setAccessibleName("Password");
    password->setEchoMode(QLineEdit::Password);
    auto *text = new QTextEdit;
    text->setObjectName("text");
    text->setAccessibleName("Text");
    layout->addWidget(line);
    layout->addWidget(password);
    layout->addWidget(text);
    window.resize(500, 300);
    window.move(100, 100);
    QWidget second;
    second.setWindowTitle("Tavlo Qt Target Second");
    auto *secondLayout = new QVBoxLayout(&second);
    auto *secondLine = new QLineEdit;
    secondLine->setObjectName("second");
    secondLine->setAccessibleName("Second");
    auto *button = new QPushButton("Button");
    button->setObjectName("button");
    secondLayout->addWidget(secondLine);
    secondLayout->addWidget(button);
    second.resize(300, 120);
    second.move(200, 460);
    KeyLogger logger;
    app.installEventFilter(&logger);

    // An unknown or missing field word gives nullptr; the command's branch is then skipped, though
    // its OK line is still printed.
    const auto field = [&](const QString &name) -> QWidget * {
        if (name == "line") {
            return line;
        }
        if (name == "password") {
            return password;
        }
        if (name == "text") {
            return text;
        }
        if (name == "second") {
            return secondLine;
        }
        if (name == "button") {
            return button;
        }
        return nullptr;
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // One read may end in the middle of a command, so bytes wait here for their newline. After
    // "focus line\nset li" the first command runs and "set li" stays for the next read. Decoding
    // whole lines also keeps a UTF-8 character split between two reads intact.
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // 0 is the end of stdin and a negative count an error; both end the application.
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const auto command = QString::fromUtf8(pending.substr(0, end).c_str());
            pending.erase(0, end + 1);
            const auto words = command.split(' ');
            const auto verb = words.value(0);
            if (verb == "quit") {
                app.quit();
            } else if (verb == "activate") {
                window.raise();
                window.activateWindow();
            } else if (verb == "open" && words.value(1) == "second") {
                second.show();
                second.raise();
                second.activateWindow();
                // Works even if the window is not active yet: the field gets the focus once the
                // window is activated.
                secondLine->setFocus();
            } else if (verb == "focus" && field(words.value(1))) {
                field(words.value(1))->setFocus();
            } else if (verb == "set" && field(words.value(1))) {
                // Takes what follows the second space, so "set line a b" sets "a b" and "set line"
                // clears the field.
                const auto value = command.section(' ', 2);
                if (words.value(1) == "text") {
                    text->setPlainText(value);
                } else {
                    static_cast<QLineEdit *>(field(words.value(1)))->setText(value);
                }
            } else if (verb == "caret" && field(words.value(1))) {
                // Offsets count UTF-16 units, so an emoji such as U+1F600 takes two; a missing or
                // non-numeric offset gives 0.
                const int offset = words.value(2).toInt();
                if (words.value(1) == "text") {
                    auto cursor = text->textCursor();
                    cursor.setPosition(offset);
                    // textCursor() returns a copy, so the field's caret moves once the copy is set
                    // back.
                    text->setTextCursor(cursor);
                } else {
                    static_cast<QLineEdit *>(field(words.value(1)))->setCursorPosition(offset);
                }
            }
            std::printf("OK %s\n", command.toUtf8().constData());
            std::fflush(stdout);
        }
    });

    const QByteArray stateFile = qgetenv("TARGET_STATE_FILE");
    QTimer stateTimer;
    if (!stateFile.isEmpty()) {
        QObject::connect(&stateTimer, &QTimer::timeout, [&] {
            const auto path = QString::fromLocal8Bit(stateFile);
            QFile file(path + ".tmp");
            // A failed open skips this round; the timer tries again 100 ms later.
            if (!file.open(QIODevice::WriteOnly)) {
                return;
            }
            QByteArray hex;
            // One number per UTF-16 unit, unpadded: "a" followed by U+1F600 gives "61 d83d de00".
            for (const QChar unit : line->text()) {
                hex += QByteArray::number(unit.unicode(), 16) + " ";
            }
            file.write("line=" + line->text().toUtf8() + "\n");
            file.write("line_utf16=" + hex.trimmed() + "\n");
            file.write("line_cursor=" + QByteArray::number(line->cursorPosition()) + "\n");
            // Newlines become a backslash and an n, so that the text keeps to one line of the
            // file.
            file.write("text=" + text->toPlainText().toUtf8().replace('\n', "\\n") + "\n");
            // Null when no widget of this application has the focus. With the second window's
            // field focused, focus is "second" while active, which is about the first window, is
            // 0.
            const QWidget *focused = QApplication::focusWidget();
            file.write("focus=" + (focused ? focused->objectName().toUtf8() : QByteArray("none")) + "\n");
            file.write(QByteArray("active=") + (window.isActiveWindow() ? "1" : "0") + "\n");
            file.close();
            // QFile::rename refuses to replace an existing file, so the old state goes first. The
            // new one is closed by then, so its buffered bytes are written out.
            QFile::remove(path);
            QFile::rename(path + ".tmp", path);
        });
        stateTimer.start(100);
    }

    window.show();
    window.activateWindow();
    line->setFocus();
    std::printf("READY winid=0x%llx pid=%lld\n", static_cast<unsigned long long>(window.winId()),
                static_cast<long long>(::getpid()));
    std::fflush(stdout);
    return app.exec();
}
