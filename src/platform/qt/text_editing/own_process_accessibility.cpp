/*
 * Routes accessibility calls by process: those for this program's own identifier are answered from
 * its Qt widgets, the rest go to the wrapped desktop platform. To watch an own field, observe()
 * finds its widget through the current focus, connects the widget's signals and hands back a
 * token. A signal posts a zero timer that holds the token's state weakly, so the token's lifetime
 * decides both whether signals are connected and whether a queued notification still arrives.
 */
#include "platform/qt/text_editing/own_process_accessibility.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include "platform/qt/text_editing/qt_field_element.h"

namespace tavlo {

namespace {

// Holds the Qt connections of one observation; dropping it disconnects them, and a delivery
// already queued finds the token gone and does nothing.
class QtObservationToken final : public AccessibilityObservationToken {
public:
    QtObservationToken(std::string notification,
                       AccessibilityPlatform::NotificationCallback callback)
        : state_(std::make_shared<State>(State{std::move(notification), std::move(callback)})) {}
    ~QtObservationToken() override {
        // A widget destroyed before the token has taken its connections along; disconnecting one
        // of those does nothing.
        for (const auto &connection : connections_) {
            QObject::disconnect(connection);
        }
    }
    QtObservationToken(const QtObservationToken &) = delete;
    QtObservationToken &operator=(const QtObservationToken &) = delete;

    // A slot that delivers the notification on the next turn of the event loop, like a bus event.
    [[nodiscard]] std::function<void()> deliverLater() const {
        // A strong reference here would let a timer already queued call back after the token is
        // gone.
        std::weak_ptr<State> weak = state_;
        return [weak] {
            // Each signal posts a timer of its own and nothing merges them, so an edit that moves
            // the caret and changes the selection can notify twice.
            QTimer::singleShot(0, qApp, [weak] {
                if (const auto state = weak.lock()) {
                    state->callback(state->notification);
                }
            });
        };
    }
    void add(QMetaObject::Connection connection) { connections_.push_back(std::move(connection)); }

private:
    struct State {
        std::string notification;
        AccessibilityPlatform::NotificationCallback callback;
    };
    // The token is the lasting owner. A running delivery locks the state too, so a callback may
    // drop its own token without destroying itself midway.
    std::shared_ptr<State> state_;
    std::vector<QMetaObject::Connection> connections_;
};

// The field the element reads, found again through the focus: elements do not hand out widgets.
QWidget *focusedFieldMatching(const AccessibilityElementRef &element) {
    QWidget *focused = QApplication::focusWidget();
    // No focus, or focus on something other than a text field, gives a null candidate and so a
    // null result.
    const auto candidate = makeQtFieldElement(focused);
    return candidate && element && candidate->isSame(*element) ? focused : nullptr;
}

} // namespace

// The desktop platform is held by reference and must outlive this object.
OwnProcessAccessibility::OwnProcessAccessibility(AccessibilityPlatform &desktop,
                                                 std::int32_t ownProcessIdentifier)
    : desktop_(desktop), ownProcessIdentifier_(ownProcessIdentifier) {}

AccessibilityElementRef
OwnProcessAccessibility::applicationElement(std::int32_t processIdentifier) {
    if (processIdentifier == ownProcessIdentifier_) {
        return makeQtApplicationElement();
    }
    return desktop_.applicationElement(processIdentifier);
}

// For our own process no path returns an error code: a null token means that nothing was
// connected, so a caller has to check the pointer as well as the result.
Expected<std::unique_ptr<AccessibilityObservationToken>, AccessibilityErrorCode>
OwnProcessAccessibility::observe(std::int32_t processIdentifier,
                                 const AccessibilityElementRef &element,
                                 std::string_view notification, NotificationCallback callback) {
    if (processIdentifier != ownProcessIdentifier_) {
        return desktop_.observe(processIdentifier, element, notification, std::move(callback));
    }
    auto token =
        std::make_unique<QtObservationToken>(std::string(notification), std::move(callback));
    // The slot refers to the token's state and not to the token, so it stays valid when the token
    // is moved out at the end.
    const auto deliver = token->deliverLater();
    if (notification == kAXFocusedUIElementChangedNotification) {
        // Focus belongs to the whole application, so the element is not consulted.
        token->add(
            QObject::connect(qApp, &QApplication::focusChanged, qApp, [deliver] { deliver(); }));
    } else if (notification == kAXSelectedTextChangedNotification) {
        // Null when the element's field does not have the focus at this moment; the casts below
        // then fail and the null token is returned.
        QWidget *field = focusedFieldMatching(element);
        if (auto *line = qobject_cast<QLineEdit *>(field)) {
            token->add(QObject::connect(line, &QLineEdit::cursorPositionChanged, line,
                                        [deliver] { deliver(); }));
            // Both signals are needed: selecting everything with the caret already at the end
            // changes the selection but not the caret position.
            token->add(QObject::connect(line, &QLineEdit::selectionChanged, line,
                                        [deliver] { deliver(); }));
        } else if (auto *edit = qobject_cast<QTextEdit *>(field)) {
            token->add(QObject::connect(edit, &QTextEdit::cursorPositionChanged, edit,
                                        [deliver] { deliver(); }));
            token->add(QObject::connect(edit, &QTextEdit::selectionChanged, edit,
                                        [deliver] { deliver(); }));
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
            token->add(QObject::connect(plain, &QPlainTextEdit::cursorPositionChanged, plain,
                                        [deliver] { deliver(); }));
            token->add(QObject::connect(plain, &QPlainTextEdit::selectionChanged, plain,
                                        [deliver] { deliver(); }));
        } else {
            return std::unique_ptr<AccessibilityObservationToken>();
        }
    } else {
        // Nothing else is observed in our own windows: registered, but nothing will come.
        return std::unique_ptr<AccessibilityObservationToken>();
    }
    return std::unique_ptr<AccessibilityObservationToken>(std::move(token));
}

} // namespace tavlo
