/*
 * Holds the chosen language codes and the on/off switch, loaded from the defaults on construction.
 * Every edit of the list goes through update, which sanitises, stores and, while the switch is on,
 * activates; setEnabled does the same for the switch. Property::set reports whether the value
 * changed, and that answer stops a repeated value before anything is written or activated. The
 * free functions supply the activation callback and the reordering arithmetic.
 */
#include "settings/search/search_language_settings.h"

#include <algorithm>
#include <utility>

#include "catalog/search_vocabulary.h"
#include "foundation/main_queue.h"
#include "foundation/user_defaults.h"

namespace tavlo {

SearchLanguageSettings::SearchLanguageSettings(UserDefaults &userDefaults,
                                               std::vector<std::string> preferredLanguages,
                                               Activation activate)
    : userDefaults_(userDefaults), preferredLanguages_(std::move(preferredLanguages)),
      activate_(std::move(activate)), codes_(SearchLanguage::storedCodes(userDefaults)),
      isEnabled_(userDefaults.boolValue(kEnabledKey).value_or(false)) {}

std::vector<SearchLanguage> SearchLanguageSettings::languages() const {
    std::vector<SearchLanguage> languages;
    for (const auto &code : codes_.value()) {
        // A code without a known language is skipped, so the result can be shorter than codes().
        if (auto language = SearchLanguage::languageForCode(code)) {
            languages.push_back(std::move(*language));
        }
    }
    return languages;
}

std::vector<SearchLanguage> SearchLanguageSettings::suggestedLanguages() const {
    auto suggested = SearchLanguage::suggestions(preferredLanguages_);
    const auto &chosen = codes_.value();
    std::erase_if(suggested, [&](const SearchLanguage &language) {
        return std::find(chosen.begin(), chosen.end(), language.code) != chosen.end();
    });
    return suggested;
}

void SearchLanguageSettings::update(std::span<const std::string> codes) {
    if (!codes_.set(SearchLanguage::sanitizedCodes(codes))) {
        return;
    }
    // Stored even while switched off, so the edited list is ready when the switch is turned on;
    // only the activation below depends on it.
    userDefaults_.set(kCodesKey, codes_.value());
    // Also an emptied list: search goes back to English alone.
    if (isEnabled_.value() && activate_) {
        activate_(codes_.value());
    }
}

void SearchLanguageSettings::remove(const std::set<std::string> &codes) {
    // Works on a copy, because update compares the new list with the one still held in codes_.
    auto kept = codes_.value();
    std::erase_if(kept, [&](const std::string &code) { return codes.contains(code); });
    update(kept);
}

void SearchLanguageSettings::setEnabled(bool enabled) {
    if (!isEnabled_.set(enabled)) {
        return;
    }
    userDefaults_.set(kEnabledKey, enabled);
    // With no languages chosen, on and off mean the same to search, so only the switch itself is
    // stored.
    if (codes_.value().empty() || !activate_) {
        return;
    }
    // Switching off keeps the list, so switching on again brings the same languages back.
    activate_(enabled ? codes_.value() : std::vector<std::string>{});
}

SearchLanguageSettings::Activation searchLanguageActivation(SearchVocabulary &vocabulary,
                                                            MainQueue &mainQueue) {
    return [&vocabulary, &mainQueue](std::vector<std::string> codes) {
        // The inner lambda is mutable so that the captured list can be moved into the vocabulary
        // instead of copied.
        mainQueue.post([&vocabulary, codes = std::move(codes)]() mutable {
            vocabulary.activateLanguages(std::move(codes));
        });
    };
}

// insertAt counts the staying elements that stood before the destination, which corrects for moved
// ones taken out ahead of it. For a, b, c with offset 0 and destination 2, only b is counted,
// giving b, a, c. A destination past the end counts every staying element and so appends. Moved
// elements keep their relative order.
std::vector<std::string> movedCodes(std::span<const std::string> codes,
                                    const std::set<std::size_t> &sourceOffsets,
                                    std::size_t destination) {
    std::vector<std::string> moving;
    std::vector<std::string> staying;
    std::size_t insertAt = 0;
    for (std::size_t index = 0; index < codes.size(); ++index) {
        if (sourceOffsets.contains(index)) {
            moving.push_back(codes[index]);
        } else {
            staying.push_back(codes[index]);
            if (index < destination) {
                ++insertAt;
            }
        }
    }
    staying.insert(staying.begin() + static_cast<std::ptrdiff_t>(insertAt), moving.begin(),
                   moving.end());
    return staying;
}

} // namespace tavlo
