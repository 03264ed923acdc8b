#pragma once

#include <string_view>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>

class QWidget;

namespace tavlo::onboarding_view {

// Shared pieces of the onboarding pages: fonts, colours and small widgets. Main thread.

[[nodiscard]] bool isDark(const QWidget &widget);
// Secondary text follows the palette as it changes (light and dark), so it is a role, not a colour.
void makeSecondary(QWidget &widget);
[[nodiscard]] QLabel *label(const QString &text, int pixelSize, QFont::Weight weight,
                            QWidget *parent);
[[nodiscard]] QString primaryButtonStyle();
[[nodiscard]] QString borderedButtonStyle();
[[nodiscard]] QPushButton *primaryButton(const QString &text, QWidget *parent);
[[nodiscard]] QPushButton *borderedButton(const QString &text, QWidget *parent);
// A rounded card that can be checked, as the option pickers use them.
[[nodiscard]] QPushButton *cardButton(const QString &text, int height, QWidget *parent);
[[nodiscard]] QString fromUtf8(std::string_view text);
// The colour emoji font first: the desktop's text font has monochrome faces for some emoji.
[[nodiscard]] QFont emojiFont(int pixelSize);
// Emoji text as drawn: without U+FE0F, which the colour font draws as a box on some systems.
[[nodiscard]] QString drawableEmoji(std::string_view utf8);

} // namespace tavlo::onboarding_view
