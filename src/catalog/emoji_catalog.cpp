/*
 * Holds the emoji list, measures once which of its texts can be drawn, and answers popularity and
 * display questions from the two. The constructor shares the vocabulary's list or takes the
 * built-in one. prepareAvailability collects the texts, moves `preparation_` from none through
 * running to finished and then releases the queued completions; displayUnicode reads the published
 * answer. popularOrder caches pointers into the list and uses the list's generation to tell when
 * they are stale.
 */
#include "catalog/emoji_catalog.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "catalog/search_vocabulary.h"
#include "debug_log/debug_log.h"

namespace tavlo {

namespace {

Emoji builtIn(const char *hexcode, const char *characters, const char *label,
              std::vector<std::string> tags, std::vector<std::string> shortcodes,
              std::int64_t group, std::int64_t subgroup, std::int64_t order, double version,
              double popularity) {
    Emoji emoji(hexcode, characters, label);
    emoji.tags = std::move(tags);
    emoji.shortcodes = std::move(shortcodes);
    emoji.group = group;
    emoji.subgroup = subgroup;
    emoji.order = order;
    emoji.version = version;
    emoji.type = 1;
    emoji.popularityScore = popularity;
    return emoji;
}

} // namespace

std::vector<Emoji> EmojiCatalog::fallbackEmojis() {
    return {
        builtIn("1F600", "\U0001F600", "Grinning Face", {"smile", "happy", "grin", "positive"},
                {"grinning"}, 0, 0, 1, 1.0, 0.82),
        builtIn("1F44D", "\U0001F44D", "Thumbs Up", {"like", "approve", "ok", "good", "positive"},
                {"thumbsup", "+1"}, 1, 3, 100, 6.0, 0.94),
        builtIn("2764", "\u2764\uFE0F", "Red Heart", {"love", "heart"}, {"heart"}, 8, 0, 1000, 1.0,
                0.98),
        builtIn("1F525", "\U0001F525", "Fire", {"fire", "flame", "hot"}, {"fire"}, 5, 0, 500, 6.0,
                0.7),
        builtIn("2705", "\u2705", "Check Mark", {"check", "yes", "done", "positive"}, {"check"}, 8,
                1, 1100, 6.0, 0.3),
    };
}

EmojiCatalog::EmojiCatalog(const SearchVocabulary &vocabulary, DebugLog &log,
                           EmojiAvailabilityMeasuringStep measuringStep)
    : vocabulary_(vocabulary), measuringStep_(std::move(measuringStep)) {
    // The vocabulary's own list, shared rather than copied.
    allEmojis_.set(vocabulary_.sharedEmojis());
    if (allEmojis_.value().empty()) {
        log.record("data.catalogFallback", DebugEvent::Level::error);
        allEmojis_.set(fallbackEmojis());
    }
}

void EmojiCatalog::setAllEmojis(std::vector<Emoji> emojis) { allEmojis_.set(std::move(emojis)); }

void EmojiCatalog::prepareAvailability(std::function<void()> completion,
                                       EmojiAvailabilityMeasuringStep measuringStep) {
    // A finished measurement is not repeated, even if the list has changed since or another step
    // is passed. The kept answer is published again and the completion runs before this call
    // returns.
    if (preparation_.value() == Preparation::finished) {
        availability_.set(*measured_);
        if (completion) {
            completion();
        }
        return;
    }
    // Queued ahead of the running check, so a call that arrives during a measurement is still
    // answered by it; the step it brought is then ignored.
    if (completion) {
        waiting_.push_back(std::move(completion));
    }
    if (preparation_.value() == Preparation::running) {
        return;
    }
    std::vector<std::string> texts;
    for (const auto &emoji : allEmojis_.value()) {
        texts.push_back(emoji.unicode);
        if (emoji.skins) {
            for (const auto &skin : *emoji.skins) {
                texts.push_back(skin.emoji);
            }
        }
    }
    auto step = measuringStep ? std::move(measuringStep) : measuringStep_;
    // Must come before the step is called: a step that answers at once sets finished inside that
    // call, and setting running afterwards would leave later completions waiting for good.
    preparation_.set(Preparation::running);
    const std::weak_ptr<bool> alive = alive_;
    const auto done = [this, alive](EmojiAvailability availability) {
        // `this` may dangle by now, so the test reads the captured weak pointer and touches no
        // member.
        if (alive.expired()) {
            return;
        }
        // Stored before the state turns to finished, because the finished branch above
        // dereferences it.
        measured_ = std::move(availability);
        preparation_.set(Preparation::finished);
        availability_.set(*measured_);
        // The queue is emptied before the first waiter runs, so a waiter that calls
        // prepareAvailability again cannot change the list being walked.
        for (auto &waiter : std::exchange(waiting_, {})) {
            waiter();
        }
    };
    if (!step) {
        // Nothing to measure with: every emoji counts as available.
        done(EmojiAvailability{});
        return;
    }
    step(std::move(texts), done);
}

// The pointers hold only until the next assigned list, which may free the emoji behind them. The
// generation is compared because a list with the same ids replaces the old one without telling
// observers. It starts out empty, so the first call always sorts.
const std::vector<const Emoji *> &EmojiCatalog::popularOrder() const {
    if (popularOrderGeneration_ == allEmojis_.generation()) {
        return popularOrder_;
    }
    const auto &all = allEmojis_.value();
    popularOrder_.clear();
    popularOrder_.reserve(all.size());
    for (const auto &emoji : all) {
        popularOrder_.push_back(&emoji);
    }
    // The scores 0.98, 0.94, 0.82, 0.7 and 0.3 put the built-in five as heart, thumbs up, grinning
    // face, fire, check mark. On equal scores a missing order counts as the largest 64-bit value
    // and so falls behind an order of 100.
    std::sort(popularOrder_.begin(), popularOrder_.end(), [](const Emoji *a, const Emoji *b) {
        if (a->popularityScore != b->popularityScore) {
            return a->popularityScore > b->popularityScore;
        }
        const auto orderA = a->order.value_or(std::numeric_limits<std::int64_t>::max());
        const auto orderB = b->order.value_or(std::numeric_limits<std::int64_t>::max());
        if (orderA != orderB) {
            return orderA < orderB;
        }
        return a->id < b->id;
    });
    popularOrderGeneration_ = allEmojis_.generation();
    return popularOrder_;
}

std::vector<Emoji> EmojiCatalog::popularEmojis(std::size_t limit) const {
    const auto &order = popularOrder();
    std::vector<Emoji> popular;
    // Bounded by the list size, so that a huge limit meaning "all" does not reserve that much
    // memory.
    popular.reserve(std::min(limit, order.size()));
    for (const auto *emoji : order) {
        if (popular.size() >= limit) {
            break;
        }
        popular.push_back(*emoji);
    }
    return popular;
}

std::optional<std::string> EmojiCatalog::displayUnicode(const Emoji &emoji,
                                                        SkinTonePreference skinTone) const {
    const auto &availability = availability_.value();
    // An absent set means no filter at all, while a present but empty one, as before the
    // measurement, hides every emoji.
    if (!availability.supportedStrings) {
        return emoji.unicodeFor(skinTone);
    }
    if (!availability.supportedStrings->contains(emoji.unicode)) {
        return std::nullopt;
    }
    auto toned = emoji.unicodeFor(skinTone);
    if (availability.supportedStrings->contains(toned)) {
        return toned;
    }
    return emoji.unicode;
}

} // namespace tavlo
