/*
 * Names one colour emoji family first, both in a font and in an HTML span.
 */
#include "ui_kit/view/emoji_text.h"

#include "picker_ui/view/emoji_glyph_cache.h"

namespace tavlo {

namespace {

QString emojiFamily() {
    const auto family = EmojiGlyphCache::kDefaultEmojiFamily;
    return QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()));
}

} // namespace

QFont emojiFont(const QFont &base, int pixelSize) {
    QFont font = base;
    font.setFamilies({emojiFamily(), base.family()});
    font.setPixelSize(pixelSize);
    return font;
}

QString emojiHtml(const QString &emoji) {
    // One two-argument `arg` call fills both places in a single pass, so a %1 inside the text
    // stays as it is.
    return QStringLiteral("<span style=\"font-family: '%1';\">%2</span>")
        .arg(emojiFamily(), emoji.toHtmlEscaped());
}

} // namespace tavlo
