/*
 * Reads, selects and replaces text in this program's own Qt fields by calling the widgets
 * directly. The provider wraps the focused widget in a target, and the target casts that widget
 * anew on each access, so a QLineEdit goes through its own API and the two document editors
 * through a QTextCursor. A replacement checks that the field is writable, selects the given range
 * and then inserts over that selection. The widget is not owned: once it is destroyed, reads
 * answer nothing and writes are refused.
 */
#include "platform/qt/text_editing/qt_text_editing_target.h"

#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

#include "platform/qt/text_editing/qt_field_element.h"

namespace tavlo {

namespace {

// One target for the three field classes; the text and cursor are reached through the widget's own
// API. Its identity carries the field's element, so it matches what the focus tracking took of the
// same field.
class QtTextEditingTarget final : public AccessibilityTextEditingTarget {
public:
    // The identity is built once and stays the same for the target's life, even after widget_ has
    // turned null.
    explicit QtTextEditingTarget(QWidget *widget)
        : widget_(widget), identity_{static_cast<std::int32_t>(QCoreApplication::applicationPid()),
                                     std::hash<const void *>{}(widget),
                                     makeQtFieldElement(widget)} {}

    [[nodiscard]] const FocusedElementIdentity &identity() const override { return identity_; }

    [[nodiscard]] std::optional<AccessibilityTextSelection> selection() const override {
        if (auto *line = lineEdit()) {
            // selectionStart() is -1 when nothing is selected, so a bare caret is reported from
            // cursorPosition() with length 0.
            if (line->hasSelectedText()) {
                return ordinary(line->selectionStart(), line->selectionLength());
            }
            return ordinary(line->cursorPosition(), 0);
        }
        if (const auto cursor = textCursor()) {
            // The start is never behind the end, whichever way the user dragged: anchor 9 and
            // position 4 give location 4, length 5. Without a selection both are the caret and the
            // length is 0.
            return ordinary(cursor->selectionStart(),
                            cursor->selectionEnd() - cursor->selectionStart());
        }
        return std::nullopt;
    }

    [[nodiscard]] std::optional<std::string>
    text(const AccessibilityTextSelection &range) const override {
        const auto whole = plainText();
        const auto [location, length] = range.range;
        // mid() would quietly cut a range that runs past the end, so such a range is refused here.
        // In "hello", location 2 with length 3 gives "llo" and location 5 with length 0 gives an
        // empty string, but location 3 with length 3 reaches 6 and gets no answer.
        if (!whole || location < 0 || length < 0 || location + length > whole->size()) {
            return std::nullopt;
        }
        return whole->mid(static_cast<qsizetype>(location), static_cast<qsizetype>(length))
            .toStdString();
    }

    [[nodiscard]] bool isInWebArea() const override { return false; }
    [[nodiscard]] bool isEditableTextInput() const override { return isWritable(); }
    [[nodiscard]] std::optional<bool> isSelectedRangeSettable() const override {
        // The selection of a read-only field can still be moved, so this asks only whether the
        // widget exists, unlike the write checks around it.
        return widget_ != nullptr;
    }
    [[nodiscard]] bool canWriteSelectedText() const override { return isWritable(); }

    bool select(TextRange range) override {
        const auto whole = plainText();
        if (!whole || range.location < 0 || range.length < 0 ||
            range.location + range.length > whole->size()) {
            return false;
        }
        if (auto *line = lineEdit()) {
            if (range.length == 0) {
                // Moving the caret also drops the old selection, so an insert that follows
                // replaces nothing.
                line->setCursorPosition(static_cast<int>(range.location));
            } else {
                line->setSelection(static_cast<int>(range.location),
                                   static_cast<int>(range.length));
            }
            return true;
        }
        auto cursor = textCursor();
        if (!cursor) {
            return false;
        }
        // The first call puts anchor and position together at the start, and the second moves only
        // the position. Location 4 with length 3 leaves the anchor at 4 and the position at 7.
        cursor->setPosition(static_cast<int>(range.location));
        cursor->setPosition(static_cast<int>(range.location + range.length),
                            QTextCursor::KeepAnchor);
        // The cursor is a copy, so the widget shows the new selection only once it is handed back.
        setTextCursor(*cursor);
        return true;
    }

    // Selected and written in one go on this thread: no key is handled in between.
    SelectedTextWrite replaceSelectedText(const SelectedTextProof &selection,
                                          std::string_view replacement) override {
        // Writability is checked first, so that a field that refuses the write keeps its present
        // selection. select() then turns down a range that does not fit the current text.
        if (!isWritable() || !select(selection.range)) {
            return SelectedTextWrite::refused;
        }
        // The size is passed along because a string_view need not end in a zero byte.
        const auto text =
            QString::fromUtf8(replacement.data(), static_cast<qsizetype>(replacement.size()));
        if (auto *line = lineEdit()) {
            line->insert(text); // replaces the selection, undoably
            return SelectedTextWrite::written;
        }
        auto cursor = textCursor();
        if (!cursor) {
            return SelectedTextWrite::refused;
        }
        // The selected text is removed and the new text put in as one undo step.
        cursor->insertText(text);
        // After the insert this copy stands behind the new text, so setting it puts the caret
        // there.
        setTextCursor(*cursor);
        return SelectedTextWrite::written;
    }

    // Our own fields apply a write at once: it is never pending.
    SelectedTextWrite finishReplacing(const SelectedTextProof &, std::string_view) override {
        return SelectedTextWrite::changed;
    }

private:
    static AccessibilityTextSelection ordinary(std::int64_t location, std::int64_t length) {
        return {AccessibilityTextSelection::Kind::ordinary, TextRange{location, length}};
    }
    // qobject_cast answers null for a null pointer, so after the widget's destruction the helpers
    // below fall through to their empty answers.
    [[nodiscard]] QLineEdit *lineEdit() const { return qobject_cast<QLineEdit *>(widget_.data()); }
    [[nodiscard]] std::optional<QTextCursor> textCursor() const {
        if (auto *edit = qobject_cast<QTextEdit *>(widget_.data())) {
            return edit->textCursor();
        }
        if (auto *edit = qobject_cast<QPlainTextEdit *>(widget_.data())) {
            return edit->textCursor();
        }
        return std::nullopt;
    }
    void setTextCursor(const QTextCursor &cursor) const {
        if (auto *edit = qobject_cast<QTextEdit *>(widget_.data())) {
            edit->setTextCursor(cursor);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget_.data())) {
            plain->setTextCursor(cursor);
        }
    }
    // An empty field gives an empty string, while nullopt means there is no field left. In the
    // document editors a paragraph break is one character here and one cursor position, so offsets
    // into this text fit QTextCursor.
    [[nodiscard]] std::optional<QString> plainText() const {
        if (auto *line = lineEdit()) {
            return line->text();
        }
        if (auto *edit = qobject_cast<QTextEdit *>(widget_.data())) {
            return edit->toPlainText();
        }
        if (auto *edit = qobject_cast<QPlainTextEdit *>(widget_.data())) {
            return edit->toPlainText();
        }
        return std::nullopt;
    }
    [[nodiscard]] bool isWritable() const {
        if (auto *line = lineEdit()) {
            // Every echo mode but Normal counts as not writable, which covers NoEcho and
            // PasswordEchoOnEdit as well as Password.
            return !line->isReadOnly() && line->echoMode() == QLineEdit::Normal;
        }
        if (auto *edit = qobject_cast<QTextEdit *>(widget_.data())) {
            return !edit->isReadOnly();
        }
        if (auto *edit = qobject_cast<QPlainTextEdit *>(widget_.data())) {
            return !edit->isReadOnly();
        }
        return false;
    }

    // Does not own the widget and turns null by itself when the widget is destroyed.
    QPointer<QWidget> widget_;
    FocusedElementIdentity identity_;
};

} // namespace

std::unique_ptr<AccessibilityTextEditingTarget> QtTextEditingTargetProvider::focusedTarget() {
    // Null when no widget of this program has the focus; the casts then fail and the answer is
    // null. The target stays bound to the widget found now, even if the focus moves on. A
    // read-only field gets a target too, one that refuses writes.
    QWidget *focused = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focused) || qobject_cast<QTextEdit *>(focused) ||
        qobject_cast<QPlainTextEdit *>(focused)) {
        return std::make_unique<QtTextEditingTarget>(focused);
    }
    return nullptr;
}

} // namespace tavlo
