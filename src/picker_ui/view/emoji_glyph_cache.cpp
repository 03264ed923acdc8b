/*
 * Renders emoji text into square pixmaps and hands out copies from a QCache bounded by cost.
 * Drawing happens only in glyph, which direct callers and the prewarm timer share, so a prewarmed
 * entry is found later only if text, size and ratio all match. prewarm itself just fills a queue
 * that the timer empties over several turns of the event loop.
 */
#include "picker_ui/view/emoji_glyph_cache.h"

#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace tavlo {

namespace {

// The separator keeps the parts from running together, as text "1" at size 32 and text "13" at
// size 2 otherwise would. The ratio is stored in hundredths, so 1.25 becomes 125.
[[nodiscard]] QString cacheKey(const QString &text, int pixelSize, qreal ratio) {
    return text + QChar(0x1F) + QString::number(pixelSize) + QChar(0x1F) +
           QString::number(static_cast<int>(std::lround(ratio * 100)));
}

} // namespace

EmojiGlyphCache::EmojiGlyphCache(std::size_t maxBytes, std::string_view emojiFamily)
    : emojiFamily_(QString::fromUtf8(emojiFamily.data(), static_cast<qsizetype>(emojiFamily.size()))),
      cache_(static_cast<qsizetype>(maxBytes / 1024u)) {
    // A zero interval fires once per pass of the event loop, so the timer must be stopped when the
    // queue is empty or it would keep the loop spinning.
    prewarmTimer_.setInterval(0);
    QObject::connect(&prewarmTimer_, &QTimer::timeout, [this] {
        // About a millisecond of drawing per turn, so input and painting stay responsive.
        constexpr int kGlyphsPerTurn = 3;
        for (int drawn = 0; drawn < kGlyphsPerTurn && !pending_.empty(); ++drawn) {
            const auto text = std::move(pending_.front());
            pending_.pop_front();
            (void)glyph(text, pendingPixelSize_, pendingRatio_);
        }
        if (pending_.empty()) {
            prewarmTimer_.stop();
        }
    });
}

void EmojiGlyphCache::prewarm(std::vector<std::string> texts, int pixelSize, qreal devicePixelRatio) {
    // Replaces the queue, size and ratio together, since the pending texts share one size and
    // ratio.
    pending_.assign(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
    pendingPixelSize_ = pixelSize;
    pendingRatio_ = devicePixelRatio;
    if (pending_.empty()) {
        prewarmTimer_.stop();
    } else if (!prewarmTimer_.isActive()) {
        prewarmTimer_.start();
    }
}

int EmojiGlyphCache::boxSize(int pixelSize) {
    return static_cast<int>(std::ceil(pixelSize * 1.375));
}

QString EmojiGlyphCache::drawableText(std::string_view utf8) {
    auto text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    text.remove(QChar(0xFE0F));
    return text;
}

QFont EmojiGlyphCache::font(int pixelSize) const {
    QFont font = QGuiApplication::font();
    font.setFamilies({emojiFamily_, QGuiApplication::font().family()});
    font.setPixelSize(pixelSize);
    return font;
}

QPixmap EmojiGlyphCache::glyph(std::string_view utf8, int pixelSize, qreal devicePixelRatio) {
    // Done before the key is built, so text with and without the selector shares one entry.
    const auto text = drawableText(utf8);
    if (text.isEmpty() || pixelSize <= 0) {
        return {};
    }
    const auto ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const auto key = cacheKey(text, pixelSize, ratio);
    if (const auto *cached = cache_.object(key)) {
        return *cached;
    }
    const auto side = boxSize(pixelSize);
    // Rounded up so a fractional ratio does not cut the box: 18 at 1.25 is 22.5, giving 23 pixels.
    const auto physical = static_cast<int>(std::ceil(side * ratio));
    auto pixmap = std::make_unique<QPixmap>(physical, physical);
    pixmap->setDevicePixelRatio(ratio);
    pixmap->fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied.
        QPainter painter(pixmap.get());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setFont(font(pixelSize));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, text);
    }
    // Copied before insert, because QCache takes ownership and deletes an entry at once if its
    // cost exceeds the limit. A 44-pixel square needs 7744 bytes and costs 8.
    QPixmap result = *pixmap;
    // Rounded up, so the bound holds in bytes too.
    const auto kilobytes = (static_cast<qsizetype>(physical) * physical * 4 + 1023) / 1024;
    cache_.insert(key, pixmap.release(), kilobytes);
    return result;
}

std::size_t EmojiGlyphCache::byteCount() const {
    std::size_t bytes = 0;
    for (const auto &key : cache_.keys()) {
        if (const auto *pixmap = cache_.object(key)) {
            // Counts 4 bytes per pixel from the stored pixmaps, not the rounded kilobyte costs.
            bytes += static_cast<std::size_t>(pixmap->width()) * pixmap->height() * 4u;
        }
    }
    return bytes;
}

} // namespace tavlo
