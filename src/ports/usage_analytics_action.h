#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tavlo {

// The words in which the program tells usage analytics what the user did. Their raw values reach the
// analytics service and key its stored counters, so they never change.

namespace detail {
template <class E, std::size_t N>
[[nodiscard]] constexpr std::string_view analyticsRawValue(
    const std::array<std::pair<E, std::string_view>, N> &table, E value) {
    for (const auto &[candidate, raw] : table) {
        if (candidate == value) {
            return raw;
        }
    }
    return {};
}

// Exact match only: no trimming, no case folding.
template <class E, std::size_t N>
[[nodiscard]] constexpr std::optional<E> parseAnalyticsValue(
    const std::array<std::pair<E, std::string_view>, N> &table, std::string_view raw) {
    for (const auto &[candidate, text] : table) {
        if (text == raw) {
            return candidate;
        }
    }
    return std::nullopt;
}
} // namespace detail

enum class AnalyticsFeature {
    search,
    expandedBrowser,
    expandedSelection,
    favoritesSelection,
    frequentlyUsedSelection,
    popularSelection,
    customAliasSelection,
    keepOpen,
    copy,
    emojiMenu,
    keyboardSelection,
    pointerSelection,
    otherLanguageSelection,
};

inline constexpr std::array<std::pair<AnalyticsFeature, std::string_view>, 13> kAnalyticsFeatureNames{{
    {AnalyticsFeature::search, "search"},
    {AnalyticsFeature::expandedBrowser, "expandedBrowser"},
    {AnalyticsFeature::expandedSelection, "expandedSelection"},
    {AnalyticsFeature::favoritesSelection, "favoritesSelection"},
    {AnalyticsFeature::frequentlyUsedSelection, "frequentlyUsedSelection"},
    {AnalyticsFeature::popularSelection, "popularSelection"},
    {AnalyticsFeature::customAliasSelection, "customAliasSelection"},
    {AnalyticsFeature::keepOpen, "keepOpen"},
    {AnalyticsFeature::copy, "copy"},
    {AnalyticsFeature::emojiMenu, "emojiMenu"},
    {AnalyticsFeature::keyboardSelection, "keyboardSelection"},
    {AnalyticsFeature::pointerSelection, "pointerSelection"},
    {AnalyticsFeature::otherLanguageSelection, "otherLanguageSelection"},
}};

enum class AnalyticsSource { settings, emojiMenu, onboarding };

inline constexpr std::array<std::pair<AnalyticsSource, std::string_view>, 3> kAnalyticsSourceNames{{
    {AnalyticsSource::settings, "settings"},
    {AnalyticsSource::emojiMenu, "emojiMenu"},
    {AnalyticsSource::onboarding, "onboarding"},
}};

// How a picker session ended; `other` also while the end is not yet known.
enum class AnalyticsPickerEnd { selectionFinished, dismissed, typingContinued, focusChanged, other };

inline constexpr std::array<std::pair<AnalyticsPickerEnd, std::string_view>, 5> kAnalyticsPickerEndNames{{
    {AnalyticsPickerEnd::selectionFinished, "selectionFinished"},
    {AnalyticsPickerEnd::dismissed, "dismissed"},
    {AnalyticsPickerEnd::typingContinued, "typingContinued"},
    {AnalyticsPickerEnd::focusChanged, "focusChanged"},
    {AnalyticsPickerEnd::other, "other"},
}};

enum class AnalyticsCustomization { favorites, customAliases, hiddenEmoji, appExclusions };

inline constexpr std::array<std::pair<AnalyticsCustomization, std::string_view>, 4>
    kAnalyticsCustomizationNames{{
        {AnalyticsCustomization::favorites, "favorites"},
        {AnalyticsCustomization::customAliases, "customAliases"},
        {AnalyticsCustomization::hiddenEmoji, "hiddenEmoji"},
        {AnalyticsCustomization::appExclusions, "appExclusions"},
    }};

enum class AnalyticsChange { add, remove, reorder, rename, retarget };

inline constexpr std::array<std::pair<AnalyticsChange, std::string_view>, 5> kAnalyticsChangeNames{{
    {AnalyticsChange::add, "add"},
    {AnalyticsChange::remove, "remove"},
    {AnalyticsChange::reorder, "reorder"},
    {AnalyticsChange::rename, "rename"},
    {AnalyticsChange::retarget, "retarget"},
}};

// Settings panes; matched to the settings window's destinations by raw value, never by position.
enum class AnalyticsPane { general, appearance, search, exclusions, usage, about };

inline constexpr std::array<std::pair<AnalyticsPane, std::string_view>, 6> kAnalyticsPaneNames{{
    {AnalyticsPane::general, "general"},
    {AnalyticsPane::appearance, "appearance"},
    {AnalyticsPane::search, "search"},
    {AnalyticsPane::exclusions, "exclusions"},
    {AnalyticsPane::usage, "usage"},
    {AnalyticsPane::about, "about"},
}};

enum class AnalyticsOnboardingStep {
    welcome,
    introduction,
    triggerCharacter,
    skinTone,
    favorites,
    access,
    appExclusions,
    privacy,
    tryIt,
    success,
};

inline constexpr std::array<std::pair<AnalyticsOnboardingStep, std::string_view>, 10>
    kAnalyticsOnboardingStepNames{{
        {AnalyticsOnboardingStep::welcome, "welcome"},
        {AnalyticsOnboardingStep::introduction, "introduction"},
        {AnalyticsOnboardingStep::triggerCharacter, "triggerCharacter"},
        {AnalyticsOnboardingStep::skinTone, "skinTone"},
        {AnalyticsOnboardingStep::favorites, "favorites"},
        {AnalyticsOnboardingStep::access, "access"},
        {AnalyticsOnboardingStep::appExclusions, "appExclusions"},
        {AnalyticsOnboardingStep::privacy, "privacy"},
        {AnalyticsOnboardingStep::tryIt, "tryIt"},
        {AnalyticsOnboardingStep::success, "success"},
    }};

enum class AnalyticsTutorialTask { summon, search, choose, browse, keepOpen };

inline constexpr std::array<std::pair<AnalyticsTutorialTask, std::string_view>, 5>
    kAnalyticsTutorialTaskNames{{
        {AnalyticsTutorialTask::summon, "summon"},
        {AnalyticsTutorialTask::search, "search"},
        {AnalyticsTutorialTask::choose, "choose"},
        {AnalyticsTutorialTask::browse, "browse"},
        {AnalyticsTutorialTask::keepOpen, "keepOpen"},
    }};

[[nodiscard]] constexpr std::string_view rawValue(AnalyticsFeature v) {
    return detail::analyticsRawValue(kAnalyticsFeatureNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsSource v) {
    return detail::analyticsRawValue(kAnalyticsSourceNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsPickerEnd v) {
    return detail::analyticsRawValue(kAnalyticsPickerEndNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsCustomization v) {
    return detail::analyticsRawValue(kAnalyticsCustomizationNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsChange v) {
    return detail::analyticsRawValue(kAnalyticsChangeNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsPane v) {
    return detail::analyticsRawValue(kAnalyticsPaneNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsOnboardingStep v) {
    return detail::analyticsRawValue(kAnalyticsOnboardingStepNames, v);
}
[[nodiscard]] constexpr std::string_view rawValue(AnalyticsTutorialTask v) {
    return detail::analyticsRawValue(kAnalyticsTutorialTaskNames, v);
}

[[nodiscard]] constexpr std::optional<AnalyticsFeature> parseAnalyticsFeature(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsFeatureNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsSource> parseAnalyticsSource(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsSourceNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsPickerEnd> parseAnalyticsPickerEnd(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsPickerEndNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsCustomization>
parseAnalyticsCustomization(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsCustomizationNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsChange> parseAnalyticsChange(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsChangeNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsPane> parseAnalyticsPane(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsPaneNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsOnboardingStep>
parseAnalyticsOnboardingStep(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsOnboardingStepNames, raw);
}
[[nodiscard]] constexpr std::optional<AnalyticsTutorialTask>
parseAnalyticsTutorialTask(std::string_view raw) {
    return detail::parseAnalyticsValue(kAnalyticsTutorialTaskNames, raw);
}

// The action posted on the hub's `usageAnalyticsAction` signal; the composition root hands each one to
// usage analytics, which alone decides (by consent) whether it counts. A picker session identifier is
// the controller's UUID text, the same in every action of one session. No equality, no stored form:
// it lives only between poster and engine.
struct UsageAnalyticsAction {
    // A picker session started in another application.
    struct PickerOpened {
        std::string sessionID;
    };
    // A picker feature was used (only `emojiMenu` and `expandedBrowser` travel this way).
    struct Feature {
        std::string sessionID;
        AnalyticsFeature feature = AnalyticsFeature::emojiMenu;
    };
    // The picker ran a search.
    struct Search {
        std::string sessionID;
        bool hasQuery = false;
        bool hasResults = false;
    };
    // One attempt to insert or copy an emoji, with the features that led to it.
    struct Selection {
        std::string sessionID;
        bool succeeded = false;
        bool copied = false;
        std::set<AnalyticsFeature> features;
    };
    // The picker session ended, and how.
    struct PickerClosed {
        std::string sessionID;
        AnalyticsPickerEnd end = AnalyticsPickerEnd::other;
    };
    // A personal collection changed, `count` items at once.
    struct Customization {
        AnalyticsCustomization collection = AnalyticsCustomization::favorites;
        AnalyticsChange change = AnalyticsChange::add;
        AnalyticsSource source = AnalyticsSource::settings;
        int count = 0;
    };
    // A settings pane was shown.
    struct Settings {
        AnalyticsPane pane = AnalyticsPane::general;
    };
    // An onboarding step was shown.
    struct OnboardingStep {
        AnalyticsOnboardingStep step = AnalyticsOnboardingStep::welcome;
        bool replay = false;
    };
    // A tutorial task was completed.
    struct TutorialTask {
        AnalyticsTutorialTask task = AnalyticsTutorialTask::summon;
        bool replay = false;
    };

    using Case = std::variant<PickerOpened, Feature, Search, Selection, PickerClosed, Customization,
                              Settings, OnboardingStep, TutorialTask>;

    Case value;
};

} // namespace tavlo
