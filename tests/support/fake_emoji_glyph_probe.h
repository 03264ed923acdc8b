#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/emoji_availability.h"

namespace tavlo {

// Answers from a fixed set of drawable texts and counts the layouts asked for. Tests set `drawable`
// and `fingerprint` before measuring. Any thread.
class FakeEmojiGlyphProbe final : public EmojiGlyphProbing {
public:
    std::set<std::string> drawable;
    std::string fingerprint = "fonts-v1";

    [[nodiscard]] bool rendersAsSingleColorGlyph(std::string_view text) const override {
        const std::lock_guard lock(mutex_);
        probed_.emplace_back(text);
        return drawable.contains(std::string(text));
    }
    [[nodiscard]] std::string fontFingerprint() const override { return fingerprint; }

    [[nodiscard]] std::vector<std::string> probed() const {
        const std::lock_guard lock(mutex_);
        return probed_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> probed_; // guarded by mutex_
};

} // namespace tavlo
