#pragma once

#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/search_language.h"
#include "foundation/property.h"

namespace tavlo {

class UserDefaults;

// The secondary search languages: at most two known codes in the user's order, and the switch that
// lets them take part in search. Both persist in the defaults; every real change hands the list
// search is to use to `activate` (an empty list while switched off). Creating the store writes and
// activates nothing: at start the program activates `storedActiveCodes` itself. Main thread.
class SearchLanguageSettings {
public:
    using Activation = std::function<void(std::vector<std::string>)>;

    static constexpr std::string_view kCodesKey = SearchLanguage::kStoredCodesKey;
    static constexpr std::string_view kEnabledKey = SearchLanguage::kStoredEnabledKey;
    static constexpr std::size_t kMaxLanguages = 2;

    SearchLanguageSettings(UserDefaults &userDefaults, std::vector<std::string> preferredLanguages,
                           Activation activate);
    SearchLanguageSettings(const SearchLanguageSettings &) = delete;
    SearchLanguageSettings &operator=(const SearchLanguageSettings &) = delete;

    [[nodiscard]] const Property<std::vector<std::string>> &codes() const { return codes_; }
    [[nodiscard]] const Property<bool> &isEnabled() const { return isEnabled_; }
    [[nodiscard]] std::vector<SearchLanguage> languages() const;
    // The preferred languages' suggestions without those already chosen, in suggestion order.
    [[nodiscard]] std::vector<SearchLanguage> suggestedLanguages() const;

    // Sanitises the list; an unchanged result writes and activates nothing.
    void update(std::span<const std::string> codes);
    void remove(const std::set<std::string> &codes);
    void setEnabled(bool enabled);

private:
    UserDefaults &userDefaults_;
    std::vector<std::string> preferredLanguages_;
    Activation activate_;
    Property<std::vector<std::string>> codes_;
    Property<bool> isEnabled_;
};

class MainQueue;
class SearchVocabulary;

// The program's activation: hands the list to the vocabulary on the next turn of the main queue
// (the vocabulary builds indexes in the background and lets the newest request win). Both outlive
// the settings.
[[nodiscard]] SearchLanguageSettings::Activation
searchLanguageActivation(SearchVocabulary &vocabulary, MainQueue &mainQueue);

// The list after moving the elements at `sourceOffsets` to `destination`, an offset counted in the
// list before the move (moving element 0 to 2 in a list of two puts it last). Offsets outside the
// list are ignored.
[[nodiscard]] std::vector<std::string> movedCodes(std::span<const std::string> codes,
                                                  const std::set<std::size_t> &sourceOffsets,
                                                  std::size_t destination);

} // namespace tavlo
