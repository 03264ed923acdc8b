#include "ui_kit/view/settings_label.h"

#include <QEvent>

namespace tavlo {

SettingsLabel::SettingsLabel(const QString &text, SettingsTextStyle style, Tone tone,
                             QWidget *parent, bool wraps)
    : QLabel(text, parent), tone_(tone) {
    setTextFormat(Qt::PlainText);
    setWordWrap(wraps);
    setFont(settingsFont(font(), style));
    if (wraps) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    applyTone();
}

void SettingsLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyTone();
    }
}

void SettingsLabel::applyTone() {
    if (applying_) {
        return;
    }
    applying_ = true;
    // The colour is derived from the surroundings' text colour, never from our own override.
    const auto base = parentWidget() != nullptr ? parentWidget()->palette() : QPalette();
    // Only the text colour is ours; every other role keeps following the parent.
    QPalette palette;
    switch (tone_) {
    case Tone::primary:
        palette.setColor(QPalette::WindowText, primaryTextColor(base));
        break;
    case Tone::secondary:
        palette.setColor(QPalette::WindowText, secondaryTextColor(base));
        break;
    case Tone::tertiary:
        palette.setColor(QPalette::WindowText, tertiaryTextColor(base));
        break;
    }
    setPalette(palette);
    applying_ = false;
}

} // namespace tavlo
