/*
 * Lists the wire keys that the analytics unit tests accept and finds whatever in a request body
 * falls outside them. unexpectedKeys walks a body signal by signal, checks the outer keys against
 * one set and the payload keys against the other, and returns the strays as readable names, so an
 * empty result means listed keys with scalar values. The sets are written out by hand and not
 * derived from the encoder, which is what makes them an independent check on it.
 */
#pragma once

#include <set>
#include <string>

#include "foundation/json.h"

namespace tavlo::testing_keys {

// Every key a signal's wire object may hold, written out: anything else leaving the machine is a
// fault.
inline const std::set<std::string> kSignalKeys{"appID",      "clientUser", "type",
                                               "isTestMode", "payload",    "floatValue"};

// The wire-payload test that fills every field expects its key count to equal the size of this
// set. An entry that no payload field can produce therefore fails that test, just as an unlisted
// key does.
inline const std::set<std::string> kPayloadKeys{
    "Tavlo.version", "Tavlo.build", "Tavlo.channel", "Tavlo.systemVersion", "Tavlo.day",
    "Tavlo.insertions", "Tavlo.pickerOpens", "Tavlo.schemaVersion", "Tavlo.customization",
    "Tavlo.action", "Tavlo.source", "Tavlo.pane", "Tavlo.step", "Tavlo.tutorialTask",
    "Tavlo.flowVersion", "Tavlo.isReplay", "Tavlo.count",
    // features
    "Tavlo.feature.search", "Tavlo.feature.expandedBrowser", "Tavlo.feature.expandedSelection",
    "Tavlo.feature.favoritesSelection", "Tavlo.feature.frequentlyUsedSelection",
    "Tavlo.feature.popularSelection", "Tavlo.feature.customAliasSelection",
    "Tavlo.feature.keepOpen", "Tavlo.feature.copy", "Tavlo.feature.emojiMenu",
    "Tavlo.feature.keyboardSelection", "Tavlo.feature.pointerSelection",
    "Tavlo.feature.otherLanguageSelection",
    // picker metrics
    "Tavlo.picker.closed", "Tavlo.picker.closedWithoutUse", "Tavlo.picker.insertions",
    "Tavlo.picker.copies", "Tavlo.picker.failedAttempts", "Tavlo.picker.finalSearchEmpty",
    "Tavlo.picker.finalSearchResults", "Tavlo.picker.finalSearchNoResults",
    "Tavlo.picker.finalSearchNotEvaluated", "Tavlo.picker.firstSuccessUnder1s",
    "Tavlo.picker.firstSuccess1to3s", "Tavlo.picker.firstSuccess3to10s",
    "Tavlo.picker.firstSuccess10to30s", "Tavlo.picker.firstSuccess30sPlus",
    "Tavlo.picker.endSelectionFinished", "Tavlo.picker.endDismissed",
    "Tavlo.picker.endTypingContinued", "Tavlo.picker.endFocusChanged", "Tavlo.picker.endOther",
    // configuration
    "Tavlo.favoritesCountBucket", "Tavlo.aliasesCountBucket", "Tavlo.hiddenEmojiCountBucket",
    "Tavlo.excludedAppsCountBucket", "Tavlo.customTriggerEnabled", "Tavlo.customSkinToneEnabled",
    "Tavlo.searchLanguages", "Tavlo.emptySearchBehavior", "Tavlo.theme", "Tavlo.launchAtLoginState",
    "Tavlo.menuBarVisible",
    // the service's standard keys
    "TelemetryDeck.AppInfo.version", "TelemetryDeck.AppInfo.buildNumber",
    "TelemetryDeck.AppInfo.versionAndBuildNumber", "TelemetryDeck.Device.operatingSystem",
    "TelemetryDeck.Device.systemVersion", "TelemetryDeck.Device.systemMajorVersion",
    "TelemetryDeck.Device.systemMajorMinorVersion"};

// The keys of a request body outside the lists above, "payload." before payload keys.
inline std::set<std::string> unexpectedKeys(const Json &body) {
    // Being a set, it reports a key once however many signals repeat it.
    std::set<std::string> unexpected;
    for (const auto &signal : body) {
        for (const auto &[key, value] : signal.items()) {
            if (!kSignalKeys.contains(key)) {
                unexpected.insert(key);
            }
        }
        // signal is const, so the lookup below could not add a missing payload; a signal without
        // one is skipped.
        if (signal.contains("payload")) {
            for (const auto &[key, value] : signal["payload"].items()) {
                if (!kPayloadKeys.contains(key)) {
                    unexpected.insert("payload." + key);
                }
                // Values are scalars: no nested object could smuggle anything else out.
                if (value.is_object() || value.is_array()) {
                    // This applies to listed keys too: an object under Tavlo.day gives
                    // "payload.Tavlo.day (nested)" alone, while an unlisted key holding an object
                    // gives two entries.
                    unexpected.insert("payload." + key + " (nested)");
                }
            }
        }
    }
    return unexpected;
}

} // namespace tavlo::testing_keys
