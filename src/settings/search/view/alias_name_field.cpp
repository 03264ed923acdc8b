#include "settings/search/view/alias_name_field.h"

#include <QKeyEvent>
#include <QTimer>

namespace tavlo {

AliasNameField::AliasNameField(const QString &text, Actions actions, QWidget *parent)
    : QLineEdit(text, parent), actions_(std::move(actions)) {
    setFrame(false);
    setPlaceholderText(tr("Alias"));
}

void AliasNameField::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        handled_ = true;
        auto focusList = actions_.focusList;
        if (actions_.onCommit) {
            actions_.onCommit();
        }
        // After the owner's update, when this field may already be gone.
        if (focusList) {
            QTimer::singleShot(0, [focusList] { focusList(); });
        }
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        handled_ = true;
        auto focusList = actions_.focusList;
        if (actions_.onCancel) {
            actions_.onCancel();
        }
        if (focusList) {
            focusList();
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void AliasNameField::focusInEvent(QFocusEvent *event) {
    // A field kept after a refused Return is edited again: leaving it commits once more.
    handled_ = false;
    QLineEdit::focusInEvent(event);
}

void AliasNameField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // Another window or a popup taking the keyboard leaves the field focused within its window.
    const auto reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
        return;
    }
    if (!quiet_ && !handled_ && actions_.onFocusLost) {
        actions_.onFocusLost();
    }
}

} // namespace tavlo
