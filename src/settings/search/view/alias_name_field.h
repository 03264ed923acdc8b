#pragma once

#include <functional>

#include <QLineEdit>

namespace tavlo {

// The one-line field in which an alias is typed, inside a row of the aliases list: borderless,
// "Alias" as its placeholder. Return commits and Escape cancels (each once; the owner leaves the
// editing form before the focus moves, so no second commit follows); losing the focus otherwise
// (Tab, a click elsewhere) is reported so the owner can commit. Main thread.
class AliasNameField : public QLineEdit {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onCommit;
        std::function<void()> onCancel;
        std::function<void()> onFocusLost;
        // Gives the keyboard focus back to the list after Return or Escape.
        std::function<void()> focusList;
    };

    AliasNameField(const QString &text, Actions actions, QWidget *parent = nullptr);
    // While set, focus changes are the owner's own (a rebuild) and report nothing.
    void setQuiet(bool quiet) { quiet_ = quiet; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Actions actions_;
    bool quiet_ = false;
    bool handled_ = false;
};

} // namespace tavlo
