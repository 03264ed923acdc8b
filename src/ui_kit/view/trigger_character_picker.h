#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "foundation/signal.h"
#include "ui_kit/card_picker_metrics.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavlo {

class CardPicker;
class MotionPreference;
class Reveal;
class UserDefaults;

// The choice of the character that opens the picker: colon, semicolon, backslash or one custom
// character, as four cards. It writes "triggerCharacter" in the user defaults directly and keeps no
// copy: any change of the stored value, made here or elsewhere, moves the ring. The custom card
// opens a small editor under the row whose draft is cut to one character and may be used only
// when it is one character that is no letter, number or white space; anything else is refused
// and never stored. Main thread.
class TriggerCharacterPicker : public QWidget {
    Q_OBJECT
public:
    TriggerCharacterPicker(UserDefaults &defaults, CardPickerMetrics metrics,
                           bool showsRecommendation, QWidget *parent = nullptr);
    ~TriggerCharacterPicker() override;

    [[nodiscard]] CardPicker *cards() const { return cards_; }
    // The custom editor while it is open; null otherwise.
    [[nodiscard]] QFrame *customEditor() const;
    [[nodiscard]] QLineEdit *customField() const { return customField_; }
    [[nodiscard]] QPushButton *useButton() const { return useButton_; }
    [[nodiscard]] QPushButton *cancelButton() const { return cancelButton_; }
    [[nodiscard]] bool isCustomEditorPresented() const;

private:
    [[nodiscard]] QString stored() const;
    void showStored();
    void choose(const QString &id);
    void openCustomEditor();
    void draftEdited(const QString &text);
    void commitDraft();

    UserDefaults &defaults_;
    bool showsRecommendation_;
    CardPicker *cards_;
    QFrame *editor_;
    QLineEdit *customField_;
    QPushButton *useButton_;
    QPushButton *cancelButton_;
    Connection storedConnection_;
};

// The note under the trigger choice that recommends the semicolon, shown only while the colon is
// the trigger; it wipes away as soon as another character is chosen. Main thread.
class TriggerCharacterColonHint : public QWidget {
    Q_OBJECT
public:
    enum class Placement { belowPicker, settingsRow };

    TriggerCharacterColonHint(UserDefaults &defaults, Placement placement,
                              MotionPreference *motion = nullptr, QWidget *parent = nullptr);

    [[nodiscard]] Reveal *reveal() const { return reveal_; }
    [[nodiscard]] QLabel *text() const { return text_; }

private:
    UserDefaults &defaults_;
    Reveal *reveal_;
    QLabel *text_;
    Connection storedConnection_;
};

} // namespace tavlo
