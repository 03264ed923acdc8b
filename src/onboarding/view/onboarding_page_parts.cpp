/*
 * Turns plain text and pixel sizes into ready-styled labels, buttons and emoji strings. The button
 * makers pair a widget with a style sheet, whose palette(...) entries take their colours from the
 * widget's palette. Nothing is kept between calls: a widget belongs to the parent passed in, and
 * the caller places it in a layout and connects its signals.
 */
#include "onboarding/view/onboarding_page_parts.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace tavlo::onboarding_view {

bool isDark(const QWidget &widget) {
    // Lightness runs from 0 to 255, so a window colour of #202020 (32) is dark and #808080 (128)
    // already counts as light.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

void makeSecondary(QWidget &widget) { widget.setForegroundRole(QPalette::PlaceholderText); }

QString fromUtf8(std::string_view text) {
    // The size is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont emojiFont(int pixelSize) {
    QFont font = QGuiApplication::font();
    // The application's own family comes second, for characters the emoji font lacks.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), QGuiApplication::font().family()});
    font.setPixelSize(pixelSize);
    return font;
}

QString drawableEmoji(std::string_view utf8) {
    auto text = fromUtf8(utf8);
    // A heart stored as U+2764 U+FE0F becomes U+2764 alone; joiners and skin tone modifiers stay.
    text.remove(QChar(0xFE0F));
    return text;
}

QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent) {
    auto *result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    result->setFont(font);
    result->setWordWrap(true);
    // Plain text keeps Qt from reading markup characters in the text as rich text.
    result->setTextFormat(Qt::PlainText);
    return result;
}

QString primaryButtonStyle() {
    return QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); border: "
        "none;"
        " border-radius: 8px; padding: 6px 20px; font-size: 15px; font-weight: 600; }"
        "QPushButton:disabled { background: rgba(128,128,128,0.35); color: rgba(255,255,255,0.7); }"
        "QPushButton:focus { outline: none; }");
}

QString borderedButtonStyle() {
    return QStringLiteral("QPushButton { background: rgba(128,128,128,0.16); color: "
                          "palette(window-text); border: none;"
                          " border-radius: 8px; padding: 6px 18px; font-size: 15px; }"
                          "QPushButton:hover { background: rgba(128,128,128,0.26); }");
}

QPushButton *primaryButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setDefault(true);
    button->setMinimumHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(primaryButtonStyle());
    return button;
}

QPushButton *borderedButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setMinimumHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(borderedButtonStyle());
    return button;
}

QPushButton *cardButton(const QString &text, int height, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setCheckable(true);
    // Auto-exclusive buttons uncheck each other among siblings, so separate sets of cards need
    // separate parents.
    button->setAutoExclusive(true);
    button->setMinimumHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: palette(base); color: palette(window-text); "
                       "border: 1px solid rgba(128,128,128,0.25);"
                       " border-radius: 16px; padding: 4px 10px; }"
                       "QPushButton:checked { border: 2px solid palette(highlight); }"));
    return button;
}

} // namespace tavlo::onboarding_view
