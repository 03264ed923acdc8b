#pragma once

#include <QFont>
#include <QString>

namespace tavlo {

// Emoji drawn as text in ordinary widgets (labels, list items, alerts). Without the colour emoji
// family named first, font fallback may pick a monochrome outline font (DejaVu Sans has ❤ and 😂)
// before the colour one. Main thread.

// `base` at `pixelSize` with the colour emoji family first and `base`'s family after it, for text
// that is only emoji.
[[nodiscard]] QFont emojiFont(const QFont &base, int pixelSize);
// Rich text that draws `emoji` in the colour emoji family within a line of other rich text; the
// text is escaped.
[[nodiscard]] QString emojiHtml(const QString &emoji);

} // namespace tavlo
