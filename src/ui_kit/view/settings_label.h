#pragma once

#include <QLabel>

#include "ui_kit/view/settings_style.h"

namespace tavlo {

// A plain-text label in one of the settings' text styles and in the primary, secondary or tertiary
// text colour, which follows the window's palette when the theme changes. Main thread.
class SettingsLabel : public QLabel {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, tertiary };

    SettingsLabel(const QString &text, SettingsTextStyle style, Tone tone, QWidget *parent = nullptr,
                  bool wraps = true);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();

    Tone tone_;
    bool applying_ = false;
};

} // namespace tavlo
