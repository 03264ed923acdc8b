/*
 * Builds the configuration snapshot from stored preferences and collection counts, and converts it
 * to JSON and back. makeAnalyticsConfiguration reduces counts to buckets and preferences to flags
 * or enumeration values; the encoder writes the enumerations as raw values, and the decoder parses
 * those raw values again. The two spell out their keys separately, so a key changed in one must be
 * changed in the other, or decoding yields nothing. Building falls back to a default where a
 * preference has no analytics counterpart, whereas decoding rejects the whole record for one bad
 * member.
 */
#include "analytics/analytics_configuration.h"

#include <string_view>
#include <vector>

#include "catalog/search_language.h"
#include "foundation/user_defaults.h"
#include "personal/empty_search_behavior.h"
#include "personal/skin_tone_preference.h"
#include "personal/theme.h"
#include "personal/trigger_character_option.h"

namespace tavlo {
namespace {

// The settings window owns these preferences; the snapshot only reads them.
constexpr std::string_view kShowMenuBarItemKey = "showMenuBarItem";

// Merges two failures into one empty result: no string under the key, and a string that `parse`
// does not know. E appears only in the return type, so callers must name it, while Parse is
// deduced.
template <class E, class Parse>
std::optional<E> decodeEnum(const Json &json, std::string_view key, Parse parse) {
    const auto text = jsonString(json, key);
    if (!text) {
        return std::nullopt;
    }
    return parse(*text);
}

// Keeps the order storedActiveCodes gives: "de" and "fr" become "de,fr", a single code stays bare,
// and no codes give an empty string.
std::string joinedSearchLanguages(const UserDefaults &defaults) {
    std::string joined;
    for (const auto &code : SearchLanguage::storedActiveCodes(defaults)) {
        if (!joined.empty()) {
            joined += ',';
        }
        joined += code;
    }
    return joined;
}

} // namespace

OrderedJson encodeAnalyticsConfiguration(const AnalyticsConfiguration &configuration) {
    OrderedJson json = OrderedJson::object();
    json["favoritesCountBucket"] = rawValue(configuration.favoritesCountBucket);
    json["aliasesCountBucket"] = rawValue(configuration.aliasesCountBucket);
    json["hiddenEmojiCountBucket"] = rawValue(configuration.hiddenEmojiCountBucket);
    json["excludedAppsCountBucket"] = rawValue(configuration.excludedAppsCountBucket);
    json["customTriggerEnabled"] = configuration.customTriggerEnabled;
    json["customSkinToneEnabled"] = configuration.customSkinToneEnabled;
    json["searchLanguages"] = configuration.searchLanguages;
    json["emptySearchBehavior"] = rawValue(configuration.emptySearchBehavior);
    json["theme"] = rawValue(configuration.theme);
    json["launchAtLoginState"] = rawValue(configuration.launchAtLoginState);
    json["menuBarVisible"] = configuration.menuBarVisible;
    return json;
}

std::optional<AnalyticsConfiguration> decodeAnalyticsConfiguration(const Json &json) {
    const auto favorites =
        decodeEnum<AnalyticsCountBucket>(json, "favoritesCountBucket", parseAnalyticsCountBucket);
    const auto aliases =
        decodeEnum<AnalyticsCountBucket>(json, "aliasesCountBucket", parseAnalyticsCountBucket);
    const auto hidden =
        decodeEnum<AnalyticsCountBucket>(json, "hiddenEmojiCountBucket", parseAnalyticsCountBucket);
    const auto excluded = decodeEnum<AnalyticsCountBucket>(json, "excludedAppsCountBucket",
                                                           parseAnalyticsCountBucket);
    const auto customTrigger = jsonBool(json, "customTriggerEnabled");
    const auto customSkinTone = jsonBool(json, "customSkinToneEnabled");
    const auto languages = jsonString(json, "searchLanguages");
    const auto emptySearch =
        decodeEnum<AnalyticsEmptySearch>(json, "emptySearchBehavior", parseAnalyticsEmptySearch);
    const auto theme = decodeEnum<AnalyticsTheme>(json, "theme", parseAnalyticsTheme);
    const auto login =
        decodeEnum<AnalyticsLoginState>(json, "launchAtLoginState", parseAnalyticsLoginState);
    const auto menuBar = jsonBool(json, "menuBarVisible");
    // Each test asks whether a value is present, not whether it is true, so a stored false passes.
    // The check must stay ahead of the dereferences below.
    if (!favorites || !aliases || !hidden || !excluded || !customTrigger || !customSkinTone ||
        !languages || !emptySearch || !theme || !login || !menuBar) {
        return std::nullopt;
    }
    // Initialisation is by position, so the order must match the fields of AnalyticsConfiguration.
    // Swapping two buckets or two adjacent booleans would still compile and mislabel the data.
    return AnalyticsConfiguration{*favorites,     *aliases,        *hidden,    *excluded,
                                  *customTrigger, *customSkinTone, *languages, *emptySearch,
                                  *theme,         *login,          *menuBar};
}

AnalyticsConfiguration makeAnalyticsConfiguration(const UserDefaults &defaults,
                                                  const AnalyticsConfigurationCounts &counts) {
    AnalyticsConfiguration configuration;
    configuration.launchAtLoginState = counts.launchAtLogin;
    // Exact sizes stop here: 7 favorites, for instance, become sixToTwenty, which is encoded as
    // "6-20".
    configuration.favoritesCountBucket = analyticsCountBucket(counts.favorites);
    configuration.aliasesCountBucket = analyticsCountBucket(counts.customAliases);
    configuration.hiddenEmojiCountBucket = analyticsCountBucket(counts.hiddenEmoji);
    configuration.excludedAppsCountBucket = analyticsCountBucket(counts.excludedApplications);
    // Keeps only whether the trigger differs from the default, not which character was chosen.
    configuration.customTriggerEnabled = triggerCharacter(defaults) != kDefaultTriggerCharacter;
    configuration.customSkinToneEnabled =
        storedSkinTonePreference(defaults) != SkinTonePreference::none;
    configuration.searchLanguages = joinedSearchLanguages(defaults);
    // The two enumerations meet by raw value; each program value has its counterpart.
    configuration.emptySearchBehavior =
        parseAnalyticsEmptySearch(rawValue(storedEmptySearchBehavior(defaults)))
            .value_or(AnalyticsEmptySearch::favorites);
    // Crosses by raw value as well, so renaming a theme's raw value on one side alone would report
    // it as system.
    configuration.theme =
        parseAnalyticsTheme(rawValue(storedTheme(defaults))).value_or(AnalyticsTheme::system);
    // An absent preference counts as visible, matching the field's initial value in the struct.
    configuration.menuBarVisible = defaults.boolValue(kShowMenuBarItemKey).value_or(true);
    return configuration;
}

} // namespace tavlo
