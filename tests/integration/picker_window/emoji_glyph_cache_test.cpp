/*
 * Checks what the glyph cache stores, how it counts its bytes, that it respects a byte limit and
 * that prewarming is deferred. Glyphs are requested by text, size and scale, and the counters then
 * show which requests made a new entry.
 */
#include "picker_ui/view/emoji_glyph_cache.h"

#include <QTest>

#include <gtest/gtest.h>

#include "integration/picker_window/picker_window_application.h"

namespace tavlo {
namespace {

TEST(EmojiGlyphCache, KeysBySizeAndScaleAndDropsTheSelector) {
    test::pickerWindowApplication();
    EmojiGlyphCache cache;
    EXPECT_EQ(EmojiGlyphCache::drawableText("\u2764\uFE0F"), QString::fromUtf8("\u2764"));
    EXPECT_TRUE(cache.glyph("", 32, 1).isNull());
    const auto heart = cache.glyph("\u2764\uFE0F", 32, 1);
    EXPECT_EQ(heart.size(), QSize(44, 44));
    (void)cache.glyph("\u2764\uFE0F", 32, 1);
    // The repeated request found the stored glyph, and the empty text before it left no entry.
    EXPECT_EQ(cache.glyphCount(), 1);
    EXPECT_EQ(cache.glyph("\u2764\uFE0F", 32, 2).size(), QSize(88, 88));
    (void)cache.glyph("\u2764\uFE0F", 20, 1);
    EXPECT_EQ(cache.glyphCount(), 3);
    // Four bytes a pixel: 7,744 + 30,976 + 3,136 = 41,856.
    EXPECT_EQ(cache.byteCount(), std::size_t{44 * 44 * 4 + 88 * 88 * 4 + 28 * 28 * 4});
}

TEST(EmojiGlyphCache, StaysWithinItsBound) {
    test::pickerWindowApplication();
    EmojiGlyphCache cache(64 * 1024); // room for eight 44-pixel glyphs
    // These 32 glyphs would need 247,808 bytes, nearly four times the bound, so they cannot all
    // stay.
    for (char32_t code = U'\U0001F600'; code < U'\U0001F620'; ++code) {
        (void)cache.glyph(QString::fromUcs4(&code, 1).toStdString(), 32, 1);
    }
    EXPECT_LE(cache.byteCount(), std::size_t{64 * 1024});
    EXPECT_GT(cache.glyphCount(), 0);
}

TEST(EmojiGlyphCache, PrewarmsInIdleTurns) {
    test::pickerWindowApplication();
    EmojiGlyphCache cache;
    std::vector<std::string> texts;
    for (char32_t code = U'\U0001F600'; code < U'\U0001F60A'; ++code) {
        texts.push_back(QString::fromUcs4(&code, 1).toStdString());
    }
    cache.prewarm(texts, 32, 1);
    // prewarm() only queues the texts; the drawing happens once qWaitFor below runs the event
    // loop.
    EXPECT_EQ(cache.glyphCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.pendingPrewarmCount() == 0; }, 2000));
    EXPECT_EQ(cache.glyphCount(), 10);
}

} // namespace
} // namespace tavlo
