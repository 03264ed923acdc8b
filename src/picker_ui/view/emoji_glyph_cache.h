#pragma once

#include <QCache>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// Colour emoji glyphs drawn once and kept as pixmaps, keyed by (text, pixel size, device pixel
// ratio), so scrolling thousands of cells paints pixmaps instead of shaping text. The emoji font
// comes first in the families and U+FE0F is removed from the drawn text: otherwise Qt picks
// monochrome glyphs of the UI font for many emoji and splits sequences at the selector. The cache is
// bounded by bytes and drops the least recently used glyphs first. Main thread (it paints).
class EmojiGlyphCache {
public:
    static constexpr std::size_t kDefaultMaxBytes = 48u * 1024u * 1024u;
    // The family the desktop's colour emoji come in on the distributions we ship for.
    static constexpr std::string_view kDefaultEmojiFamily = "Noto Color Emoji";

    explicit EmojiGlyphCache(std::size_t maxBytes = kDefaultMaxBytes,
                             std::string_view emojiFamily = kDefaultEmojiFamily);
    EmojiGlyphCache(const EmojiGlyphCache &) = delete;
    EmojiGlyphCache &operator=(const EmojiGlyphCache &) = delete;

    // A transparent square pixmap of `boxSize(pixelSize)` logical pixels with the glyph centred;
    // a null pixmap for empty text.
    [[nodiscard]] QPixmap glyph(std::string_view utf8, int pixelSize, qreal devicePixelRatio);

    // The side of the square a glyph of `pixelSize` is drawn in (44 for the cells' 32).
    [[nodiscard]] static int boxSize(int pixelSize);
    // The text as it must be drawn: without U+FE0F.
    [[nodiscard]] static QString drawableText(std::string_view utf8);
    // The emoji font first, the UI font after it for anything the emoji font lacks.
    [[nodiscard]] QFont font(int pixelSize) const;

    // Draws these glyphs ahead of need, a few per turn of the event loop while it is otherwise idle,
    // so a first scroll through the browser finds them ready. A later call replaces the pending
    // list; glyphs already cached are skipped.
    void prewarm(std::vector<std::string> texts, int pixelSize, qreal devicePixelRatio);
    [[nodiscard]] std::size_t pendingPrewarmCount() const { return pending_.size(); }

    [[nodiscard]] std::size_t byteCount() const;
    [[nodiscard]] int glyphCount() const { return static_cast<int>(cache_.count()); }
    void clear() { cache_.clear(); }

private:
    QString emojiFamily_;
    // Costs are kilobytes, so the bound fits QCache's integer costs.
    QCache<QString, QPixmap> cache_;
    std::deque<std::string> pending_;
    int pendingPixelSize_ = 0;
    qreal pendingRatio_ = 1;
    QTimer prewarmTimer_;
};

} // namespace tavlo
