#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalog/emoji.h"
#include "catalog/emoji_availability.h"
#include "foundation/property.h"
#include "foundation/signal.h"

namespace tavlo {

class DebugLog;

// An observable value that always stores what it is given but tells observers only when the new
// value differs (by the type's ==): a rescored emoji list with the same ids is kept silently. The
// value is held shared, so a list that others keep too is stored once.
template <class T> class StoredProperty {
public:
    StoredProperty() = default;
    explicit StoredProperty(T initial) : value_(std::make_shared<const T>(std::move(initial))) {}

    [[nodiscard]] const T &value() const { return *value_; }
    [[nodiscard]] const T &operator()() const { return *value_; }
    // The value itself, for work that outlives a later assignment (other threads).
    [[nodiscard]] const std::shared_ptr<const T> &shared() const { return value_; }
    // Grows with every assignment, told or not: whoever keeps pointers into the value compares it.
    [[nodiscard]] std::uint64_t generation() const { return generation_; }
    // Returns whether observers were told.
    bool set(T value) { return set(std::make_shared<const T>(std::move(value))); }
    bool set(std::shared_ptr<const T> value) {
        if (!value) {
            value = std::make_shared<const T>();
        }
        const bool changed = !(*value_ == *value);
        value_ = std::move(value);
        ++generation_;
        if (changed) {
            changed_.notify(*value_);
        }
        return changed;
    }
    [[nodiscard]] Connection observe(std::function<void(const T &)> observer) const {
        return changed_.connect(std::move(observer));
    }

private:
    std::shared_ptr<const T> value_ = std::make_shared<const T>();
    std::uint64_t generation_ = 0;
    mutable Signal<const T &> changed_;
};
class SearchVocabulary;

// The shared, observable list of every emoji the program knows and the current answer to which of
// them the system can draw. Takes its list from the vocabulary (five built-in emoji when that list
// is empty) and measures availability once, when asked. Nothing counts as available until then.
// Main thread.
class EmojiCatalog {
public:
    enum class Preparation { none, running, finished };

    // `measuringStep` is the default step of `prepareAvailability`.
    EmojiCatalog(const SearchVocabulary &vocabulary, DebugLog &log,
                 EmojiAvailabilityMeasuringStep measuringStep = {});
    EmojiCatalog(const EmojiCatalog &) = delete;
    EmojiCatalog &operator=(const EmojiCatalog &) = delete;

    [[nodiscard]] const SearchVocabulary &vocabulary() const { return vocabulary_; }
    // Observers hear of a change only when the count or some position's id differs.
    [[nodiscard]] const StoredProperty<std::vector<Emoji>> &allEmojis() const { return allEmojis_; }
    [[nodiscard]] const Property<EmojiAvailability> &availability() const { return availability_; }
    [[nodiscard]] const Property<Preparation> &preparation() const { return preparation_; }
    void setAllEmojis(std::vector<Emoji> emojis);

    // Measures every base text and skin variant of `allEmojis` once; overlapping and later calls
    // share that one measurement. `completion` runs once `availability` holds its value.
    void prepareAvailability(std::function<void()> completion = {},
                             EmojiAvailabilityMeasuringStep measuringStep = {});

    // Highest popularity first, then lower `order` (none last), then id.
    [[nodiscard]] std::vector<Emoji> popularEmojis(std::size_t limit) const;
    // The same order as pointers into `allEmojis`, sorted once per assigned list.
    [[nodiscard]] const std::vector<const Emoji *> &popularOrder() const;
    // The text a view shows under a skin-tone preference, or nothing when the emoji cannot be
    // drawn; a toned variant that cannot be drawn falls back to the base text.
    [[nodiscard]] std::optional<std::string> displayUnicode(const Emoji &emoji,
                                                            SkinTonePreference skinTone) const;

    [[nodiscard]] static std::vector<Emoji> fallbackEmojis();

private:
    const SearchVocabulary &vocabulary_;
    EmojiAvailabilityMeasuringStep measuringStep_;
    StoredProperty<std::vector<Emoji>> allEmojis_;
    Property<EmojiAvailability> availability_{EmojiAvailability{std::unordered_set<std::string>{}}};
    Property<Preparation> preparation_{Preparation::none};
    std::optional<EmojiAvailability> measured_;
    mutable std::vector<const Emoji *> popularOrder_;
    mutable std::optional<std::uint64_t> popularOrderGeneration_;
    std::vector<std::function<void()>> waiting_;
    // Measurement results hold this weakly and do nothing once the catalog is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
