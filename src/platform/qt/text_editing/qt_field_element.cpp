/*
 * Presents the program's own text widgets, and the application above them, as accessibility
 * elements. The application element wraps whichever text field has the focus; the field element
 * holds its widget weakly and asks it afresh on each call. Text is read through plainText(), which
 * yields nothing once the widget is gone, and the value, selection, substrings and bounds are
 * withheld when the echo mode hides the text. Writes check the range and the field's state first,
 * then select a span and, for an edit, replace it. Offsets count the UTF-16 units of a QString.
 */
#include "platform/qt/text_editing/qt_field_element.h"

#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace tavlo {

namespace {

// Only the corner is mapped; the size is carried over as it is, so the result stays in Qt's
// logical pixels.
ScreenRect toScreen(const QWidget &widget, const QRect &local) {
    const QPoint origin = widget.mapToGlobal(local.topLeft());
    return {static_cast<double>(origin.x()), static_cast<double>(origin.y()),
            static_cast<double>(local.width()), static_cast<double>(local.height())};
}

// Serves three widget types by casting the guarded pointer anew in each helper. Once the widget is
// destroyed the pointer is null, every cast fails, and the helpers fall through to their empty
// answers.
class QtFieldElement final : public AccessibilityElement {
public:
    explicit QtFieldElement(QWidget *field) : field_(field), key_(field) {}

    // Wrappers made at different times for one widget count as the same element; an element of
    // another class fails the cast and differs.
    bool isSame(const AccessibilityElement &other) const override {
        const auto *element = dynamic_cast<const QtFieldElement *>(&other);
        return element && element->key_ == key_;
    }
    // Hashes the key that isSame() compares, so equal elements hash alike.
    std::size_t identityHash() const override { return std::hash<const void *>{}(key_); }
    // Reads happen in-process without any message, so there is no wait to limit and the value can
    // be ignored.
    bool setMessagingTimeout(AccessibilitySeconds /*timeout*/) override { return true; }

    std::optional<std::string> stringAttribute(std::string_view name) const override {
        if (!field_) {
            return std::nullopt;
        }
        if (name == "AXRole") {
            return std::string(lineEdit() ? "AXTextField" : "AXTextArea");
        }
        if (name == "AXSubrole") {
            return isSecure() ? std::optional<std::string>("AXSecureTextField") : std::nullopt;
        }
        if (name == "AXTitle") {
            return nonEmpty(field_->accessibleName());
        }
        if (name == "AXDescription") {
            return nonEmpty(field_->accessibleDescription());
        }
        return std::nullopt;
    }
    AccessibilityElementRef elementAttribute(std::string_view /*name*/) const override {
        return nullptr;
    }
    std::optional<std::set<std::string>> attributeNames() const override {
        if (!field_) {
            return std::nullopt;
        }
        // The list does not depend on the field's state, so a listed attribute may still have
        // nothing to give: value() is empty for a password field although AXValue is listed.
        return std::set<std::string>{
            "AXRole",           "AXTitle",         "AXDescription",       "AXPosition",
            "AXSize",           "AXValue",         "AXSelectedTextRange", "AXNumberOfCharacters",
            "AXStringForRange", "AXBoundsForRange"};
    }
    std::optional<bool> isAttributeSettable(std::string_view name) const override {
        if (!field_) {
            return std::nullopt;
        }
        if (name == "AXSelectedTextRange") {
            // A read-only field still accepts a selection, as setSelectedTextRange() does;
            // changing its text needs isWritable().
            return !isSecure();
        }
        if (name == "AXValue" || name == "AXSelectedText") {
            return isWritable();
        }
        return false;
    }

    std::optional<std::string> value() const override {
        const auto text = plainText();
        // An empty field still gives an empty string; no value at all means that the widget is
        // gone or its text is hidden.
        if (!text || isSecure()) {
            return std::nullopt;
        }
        return text->toStdString();
    }
    std::optional<TextRange> selectedTextRange() const override {
        if (isSecure()) {
            return std::nullopt;
        }
        if (auto *line = lineEdit()) {
            // QLineEdit reports a selection start of -1 when nothing is selected, so a bare caret
            // is taken from cursorPosition() with length 0.
            if (line->hasSelectedText()) {
                return TextRange{line->selectionStart(), line->selectionLength()};
            }
            return TextRange{line->cursorPosition(), 0};
        }
        if (const auto cursor = textCursor()) {
            // Start and end come in text order whichever way the selection was made: dragging from
            // 5 back to 2 gives {2, 3}. Without a selection both equal the caret and the length is
            // 0.
            return TextRange{cursor->selectionStart(),
                             cursor->selectionEnd() - cursor->selectionStart()};
        }
        return std::nullopt;
    }
    std::optional<ScreenRect> frame() const override {
        if (!field_ || !field_->isVisible()) {
            return std::nullopt;
        }
        return toScreen(*field_, field_->rect());
    }
    AccessibilityElementRef parent() const override { return nullptr; }
    std::optional<std::string> url() const override { return std::nullopt; }

    std::optional<std::string> string(TextRange range) const override {
        const auto text = plainText();
        if (!text || isSecure() || !isInside(range, text->size())) {
            return std::nullopt;
        }
        return text
            ->mid(static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length))
            .toStdString();
    }
    std::optional<ScreenRect> bounds(TextRange range) const override {
        const auto text = plainText();
        // The order matters: plainText() is empty for a destroyed widget, so field_ is
        // dereferenced only after that test.
        if (!text || isSecure() || !field_->isVisible() || !isInside(range, text->size())) {
            return std::nullopt;
        }
        const auto location = static_cast<int>(range.location);
        if (auto *line = lineEdit()) {
            // The caret's own rectangle, moved by the width of the text between the caret and the
            // asked offset: the line's scroll position stays Qt's own.
            QRect caret = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            const auto metrics = line->fontMetrics();
            const auto shown = line->displayText();
            const auto advance = [&](int at) { return metrics.horizontalAdvance(shown.left(at)); };
            // With characters 8 pixels wide, the caret at 5 and offset 2 asked for, the shift is
            // 16 - 40 = -24, so the rectangle moves 24 pixels left.
            caret.translate(advance(location) - advance(line->cursorPosition()), 0);
            // The width is a difference of two prefixes, both measured from the line's start: {2,
            // 3} at 8 pixels a character gives 40 - 16 = 24. An empty range keeps the caret's
            // width.
            const auto width =
                range.length > 0
                    ? advance(location + static_cast<int>(range.length)) - advance(location)
                    : caret.width();
            caret.setWidth(std::max(1, width));
            return toScreen(*line, caret);
        }
        auto cursor = textCursor();
        if (!cursor) {
            return std::nullopt;
        }
        // This moves a copy of the cursor; the user's caret and selection stay where they are.
        cursor->setPosition(location);
        QRect rect = cursorRect(*cursor);
        if (range.length > 0) {
            cursor->setPosition(location + static_cast<int>(range.length));
            const QRect end = cursorRect(*cursor);
            // Only a range whose end has the same top widens the rectangle, up to the end caret's
            // left edge. One that wraps or crosses a newline keeps the narrow rectangle of its
            // start, since a single box over several lines would cover text outside the range.
            if (end.top() == rect.top()) {
                rect.setRight(std::max(rect.right(), end.left()));
            }
        }
        // Cursor rectangles are relative to the viewport; mapping them from the widget itself
        // would be off by its frame and margins.
        return toScreen(*viewport(), rect);
    }
    std::optional<std::int64_t> line(std::int64_t index) const override {
        const auto text = plainText();
        // An index equal to the size is allowed: it is the caret after the last character.
        if (!text || index < 0 || index > text->size()) {
            return std::nullopt;
        }
        if (lineEdit()) {
            return 0;
        }
        return text->left(static_cast<qsizetype>(index)).count(QLatin1Char('\n'));
    }
    std::optional<TextRange> range(std::int64_t lineNumber) const override {
        const auto text = plainText();
        if (!text || lineNumber < 0) {
            return std::nullopt;
        }
        const auto lines = text->split(QLatin1Char('\n'));
        if (lineNumber >= lines.size()) {
            return std::nullopt;
        }
        std::int64_t start = 0;
        for (qsizetype i = 0; i < lineNumber; ++i) {
            start += lines[i].size() + 1;
        }
        return TextRange{start, lines[static_cast<qsizetype>(lineNumber)].size()};
    }
    AccessibilityErrorCode roleReadError() const override {
        return field_ ? kAXErrorSuccess : kAXErrorInvalidUIElement;
    }

    AccessibilityErrorCode setSelectedTextRange(TextRange range) override {
        const auto text = plainText();
        if (!text || isSecure() || !isInside(range, text->size())) {
            return kAXErrorFailure;
        }
        select(range);
        return kAXErrorSuccess;
    }
    AccessibilityErrorCode insertText(std::int64_t location, std::string_view inserted) override {
        const auto text = plainText();
        if (!text || !isWritable() || !isInside({location, 0}, text->size())) {
            return kAXErrorFailure;
        }
        // Collapsing the selection first makes this an insertion; otherwise the text would replace
        // whatever the user had selected.
        select({location, 0});
        replaceSelection(
            QString::fromUtf8(inserted.data(), static_cast<qsizetype>(inserted.size())));
        return kAXErrorSuccess;
    }
    AccessibilityErrorCode deleteText(TextRange range) override {
        const auto text = plainText();
        if (!text || !isWritable() || !isInside(range, text->size())) {
            return kAXErrorFailure;
        }
        select(range);
        // Inserting an empty string over a selection removes the selected text. An empty range
        // selects nothing, so nothing is deleted.
        replaceSelection(QString());
        return kAXErrorSuccess;
    }

protected:
    std::vector<AccessibilityElementRef> readChildren(std::int64_t /*limit*/) const override {
        return {};
    }

private:
    static std::optional<std::string> nonEmpty(const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
    }
    // Accepts an empty range at the very end. The length is compared with the room left instead of
    // being added to the location, so a huge length cannot overflow. With size 5, {5, 0} and {2,
    // 3} pass, while {3, 3} fails because 3 > 2.
    static bool isInside(TextRange range, qsizetype size) {
        return range.location >= 0 && range.length >= 0 && range.location <= size &&
               range.length <= size - range.location;
    }
    [[nodiscard]] QLineEdit *lineEdit() const { return qobject_cast<QLineEdit *>(field_.data()); }
    [[nodiscard]] QTextEdit *textEdit() const { return qobject_cast<QTextEdit *>(field_.data()); }
    [[nodiscard]] QPlainTextEdit *plainEdit() const {
        return qobject_cast<QPlainTextEdit *>(field_.data());
    }
    // Text areas draw and scroll their contents in an inner viewport widget; a line edit has none
    // and stands for itself.
    [[nodiscard]] QWidget *viewport() const {
        if (auto *edit = textEdit()) {
            return edit->viewport();
        }
        return plainEdit() ? plainEdit()->viewport() : field_.data();
    }
    [[nodiscard]] QRect cursorRect(const QTextCursor &cursor) const {
        if (auto *edit = textEdit()) {
            return edit->cursorRect(cursor);
        }
        return plainEdit() ? plainEdit()->cursorRect(cursor) : QRect();
    }
    // The cursor is a copy. Moving it shows nothing until setTextCursor() hands it back, but text
    // inserted through it changes the document at once.
    [[nodiscard]] std::optional<QTextCursor> textCursor() const {
        if (auto *edit = textEdit()) {
            return edit->textCursor();
        }
        if (auto *edit = plainEdit()) {
            return edit->textCursor();
        }
        return std::nullopt;
    }
    [[nodiscard]] std::optional<QString> plainText() const {
        if (auto *line = lineEdit()) {
            return line->text();
        }
        if (auto *edit = textEdit()) {
            // Each paragraph break becomes one newline here and takes one cursor position in the
            // document, which lets offsets into this text serve as cursor positions.
            return edit->toPlainText();
        }
        if (auto *edit = plainEdit()) {
            return edit->toPlainText();
        }
        return std::nullopt;
    }
    // Any echo mode other than Normal counts, also one that shows nothing at all. Text areas have
    // no echo mode. A destroyed widget gives false too, so this does not tell whether the field
    // still exists.
    [[nodiscard]] bool isSecure() const {
        auto *line = lineEdit();
        return line && line->echoMode() != QLineEdit::Normal;
    }
    [[nodiscard]] bool isWritable() const {
        if (auto *line = lineEdit()) {
            return !line->isReadOnly() && line->echoMode() == QLineEdit::Normal;
        }
        if (auto *edit = textEdit()) {
            return !edit->isReadOnly();
        }
        if (auto *edit = plainEdit()) {
            return !edit->isReadOnly();
        }
        return false;
    }
    // Callers check the range with isInside() first; nothing is checked again here.
    void select(TextRange range) const {
        const auto start = static_cast<int>(range.location);
        const auto length = static_cast<int>(range.length);
        if (auto *line = lineEdit()) {
            // Setting the caret also clears the present selection, which insertText() relies on.
            if (length == 0) {
                line->setCursorPosition(start);
            } else {
                line->setSelection(start, length);
            }
            return;
        }
        if (auto cursor = textCursor()) {
            // The first call puts both anchor and caret at the start; the second moves the caret
            // alone. {2, 3} leaves the anchor at 2 and the caret at 5.
            cursor->setPosition(start);
            cursor->setPosition(start + length, QTextCursor::KeepAnchor);
            setTextCursor(*cursor);
        }
    }
    // Uses the widget's own editing calls instead of setting the whole text, which would reset the
    // undo history and lose the caret's place.
    void replaceSelection(const QString &text) const {
        if (auto *line = lineEdit()) {
            line->insert(text);
            return;
        }
        if (auto cursor = textCursor()) {
            cursor->insertText(text);
            // After the insertion the cursor stands behind the new text; handing it back puts the
            // visible caret there.
            setTextCursor(*cursor);
        }
    }
    void setTextCursor(const QTextCursor &cursor) const {
        if (auto *edit = textEdit()) {
            edit->setTextCursor(cursor);
        } else if (auto *edit = plainEdit()) {
            edit->setTextCursor(cursor);
        }
    }

    QPointer<QWidget> field_;
    // The identity outlives the widget, so a field gone stays "not the same" as a new one only by
    // pointer; the role read then reports it gone.
    const void *key_;
};

// Stands for the whole program and holds no state, so any two instances are the same element.
class QtApplicationElement final : public AccessibilityElement {
public:
    bool isSame(const AccessibilityElement &other) const override {
        return dynamic_cast<const QtApplicationElement *>(&other) != nullptr;
    }
    // There is one application object, so all instances hash alike, in step with isSame().
    std::size_t identityHash() const override { return std::hash<const void *>{}(qApp); }
    bool setMessagingTimeout(AccessibilitySeconds /*timeout*/) override { return true; }
    std::optional<std::string> stringAttribute(std::string_view name) const override {
        if (name == "AXRole") {
            return std::string("AXApplication");
        }
        if (name == "AXTitle") {
            return QApplication::applicationDisplayName().toStdString();
        }
        return std::nullopt;
    }
    AccessibilityElementRef elementAttribute(std::string_view /*name*/) const override {
        return nullptr;
    }
    std::optional<std::set<std::string>> attributeNames() const override {
        return std::set<std::string>{"AXRole", "AXTitle", "AXFocusedUIElement"};
    }
    std::optional<bool> isAttributeSettable(std::string_view /*name*/) const override {
        return false;
    }
    std::optional<std::string> value() const override { return std::nullopt; }
    std::optional<TextRange> selectedTextRange() const override { return std::nullopt; }
    std::optional<ScreenRect> frame() const override { return std::nullopt; }
    AccessibilityElementRef parent() const override { return nullptr; }
    std::optional<std::string> url() const override { return std::nullopt; }
    std::optional<std::string> string(TextRange /*range*/) const override { return std::nullopt; }
    std::optional<ScreenRect> bounds(TextRange /*range*/) const override { return std::nullopt; }
    std::optional<std::int64_t> line(std::int64_t /*index*/) const override { return std::nullopt; }
    std::optional<TextRange> range(std::int64_t /*line*/) const override { return std::nullopt; }
    AccessibilityErrorCode roleReadError() const override { return kAXErrorSuccess; }

    // Leads from the application to a field. Each call makes a new wrapper, so a field is
    // recognised by isSame(), not by comparing pointers.
    Expected<AccessibilityElementRef, AccessibilityErrorCode> focusedUIElement() const override {
        QWidget *focused = QApplication::focusWidget();
        // Read, but no value: the focus is on no field of ours.
        return isQtTextField(focused) ? makeQtFieldElement(focused) : nullptr;
    }

protected:
    // Windows and fields are not listed as children; the focus is the way to a field here.
    std::vector<AccessibilityElementRef> readChildren(std::int64_t /*limit*/) const override {
        return {};
    }
};

} // namespace

// Null is allowed and gives false, since qobject_cast passes null through. Subclasses of the three
// widgets count as well.
bool isQtTextField(const QWidget *widget) {
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget);
}

// Null or any other kind of widget gives a null element, so the result of focusWidget() can be
// passed in unchecked.
AccessibilityElementRef makeQtFieldElement(QWidget *field) {
    return isQtTextField(field) ? std::make_shared<QtFieldElement>(field) : nullptr;
}

AccessibilityElementRef makeQtApplicationElement() {
    return std::make_shared<QtApplicationElement>();
}

} // namespace tavlo
