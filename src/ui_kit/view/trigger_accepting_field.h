#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace tavlo {

// Typing into the program's own windows never opens the picker, so that a colon typed into a
// settings field does not summon it over the program itself, except in fields that carry this
// marker (the tutorial's practice field, the feedback form's message). A marker is an invisible
// widget behind its field that follows the field's geometry and focus and takes no pointer event.
// A process-wide registry lists the live markers; a marker leaves it by itself when it is
// destroyed. Main thread.
namespace TriggerAcceptingField {

class MarkerView : public QWidget {
    Q_OBJECT
public:
    explicit MarkerView(QWidget *parent = nullptr);
    ~MarkerView() override;

    [[nodiscard]] bool isFieldFocused() const { return isFieldFocused_; }
    void setFieldFocused(bool focused) { isFieldFocused_ = focused; }

private:
    bool isFieldFocused_ = false;
};

// Lays a marker behind `field` (in the field's parent) that follows its geometry and keyboard
// focus. Returns the marker, owned by the field's parent.
MarkerView *mark(QWidget &field);

// The live markers, in creation order.
[[nodiscard]] std::vector<MarkerView *> markers();

// True while one of the program's windows is active and no focused marker lies in it: typing there
// is closed to the trigger. False while another application has the keyboard.
[[nodiscard]] bool isTypingClosedToTrigger();

} // namespace TriggerAcceptingField

} // namespace tavlo
