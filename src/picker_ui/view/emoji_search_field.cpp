/*
 * Keeps three texts in step: what the line edit shows, `query_` as last exchanged with the host,
 * and `pendingQuery_`, a host query held back while the field has focus. User edits reach the host
 * through the Qt signals, and host queries arrive through setQuery(), either at once or replayed
 * by focusOutEvent().
 */
#include "picker_ui/view/emoji_search_field.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace tavlo {

EmojiSearchField::EmojiSearchField(QWidget *parent) : QLineEdit(parent) {
    setPlaceholderText(tr("Search"));
    setClearButtonEnabled(true);
    // Every keystroke is reported, not only the finished string.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        query_ = text;
        if (onQueryChange_) {
            onQueryChange_(text);
        }
    });
    // The clear button edits without `textEdited`.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A non-empty `query_` means the host has not yet heard of the clearing. setQuery() stores
        // its value before setText(), so an empty query from the host is not echoed back to it.
        if (text.isEmpty() && !query_.isEmpty()) {
            query_.clear();
            if (onQueryChange_) {
                onQueryChange_(query_);
            }
        }
    });
}

void EmojiSearchField::setQuery(const QString &query) {
    if (isEditing()) {
        pendingQuery_ = query;
        return;
    }
    pendingQuery_.reset();
    query_ = query;
    if (text() != query) {
        setText(query);
    }
}

void EmojiSearchField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // Taken out before the call because setQuery() resets `pendingQuery_`, which would destroy the
    // string it was given by reference. Focus has already gone, so isEditing() is false and the
    // query is applied.
    if (auto pending = std::exchange(pendingQuery_, std::nullopt)) {
        setQuery(*pending);
    }
}

void EmojiSearchField::keyPressEvent(QKeyEvent *event) {
    std::optional<NavigationKey> key;
    switch (event->key()) {
    case Qt::Key_Left: key = NavigationKey::leftArrow; break;
    case Qt::Key_Right: key = NavigationKey::rightArrow; break;
    case Qt::Key_Up: key = NavigationKey::upArrow; break;
    case Qt::Key_Down: key = NavigationKey::downArrow; break;
    // Both Return keys arrive as a new line: the host hears `enter` for either.
    case Qt::Key_Return:
    case Qt::Key_Enter: key = NavigationKey::enter; break;
    case Qt::Key_Escape:
        if (!text().isEmpty()) {
            clear();
            query_.clear();
            if (onQueryChange_) {
                onQueryChange_(query_);
            }
        } else if (onEscapeWhenEmpty_) {
            onEscapeWhenEmpty_();
        }
        event->accept();
        return;
    default: break;
    }
    if (key && onNavigationKey_ && onNavigationKey_(*key)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EmojiSearchField::showEvent(QShowEvent *event) {
    QLineEdit::showEvent(event);
    requestFocus();
}

void EmojiSearchField::requestFocus() {
    // The flag stays false while the window is hidden, so a later show event can still make the
    // request.
    if (hasRequestedFocus_ || window() == nullptr || !window()->isVisible()) {
        return;
    }
    hasRequestedFocus_ = true;
    QPointer<EmojiSearchField> field(this);
    QPointer<QWidget> host(window());
    QTimer::singleShot(0, this, [field, host] {
        if (field && host) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
}

} // namespace tavlo
