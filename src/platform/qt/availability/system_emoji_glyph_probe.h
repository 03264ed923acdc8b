#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "catalog/emoji_availability.h"

namespace tavlo {

// Lays a text out with the colour emoji font first and U+FE0F removed (the emoji font lacks it and
// the toolkit would otherwise split the run there), and accepts it when it comes out as exactly one
// run with one real glyph from a font that has a colour table. Needs the GUI application to exist.
// Any thread: the toolkit lays text out on worker threads; whether a font has a colour table is
// asked once per font.
class SystemEmojiGlyphProbe final : public EmojiGlyphProbing {
public:
    static constexpr std::string_view kEmojiFontFamily = "Noto Color Emoji";
    static constexpr double kPointSize = 24;

    SystemEmojiGlyphProbe();
    ~SystemEmojiGlyphProbe() override;
    SystemEmojiGlyphProbe(const SystemEmojiGlyphProbe &) = delete;
    SystemEmojiGlyphProbe &operator=(const SystemEmojiGlyphProbe &) = delete;

    [[nodiscard]] bool rendersAsSingleColorGlyph(std::string_view text) const override;
    // The emoji font files under the font folders, with their sizes and modification times.
    [[nodiscard]] std::string fontFingerprint() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavlo
