/*
 * Keeps a sorted list of applications in applications_, loads it from the user defaults when
 * constructed and saves it whole when it is changed. The add and remove methods work on a copy of
 * the list, publish the result with applications_.set, save, and only then report a count through
 * the hub. Additions and the load go through setSorted, while a removal skips it because erasing
 * keeps the order. Damage found during the load hands the original stored text to backup_, which
 * save calls before it overwrites the stored value.
 */
#include "personal/disabled_application_store.h"

#include <algorithm>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/text.h"
#include "foundation/user_defaults.h"
#include "personal/stored_json.h"

namespace tavlo {

// Case-insensitive, accent-sensitive comparison in the user's locale. The collator is made for the
// first comparison: most users exclude one application or none, and sorting those compares nothing.
struct DisabledApplicationStore::Collation {
    // Copied from the constructor's view, because makeCollator reads it at the first comparison,
    // when the caller's text may be gone.
    std::string localeId;
    // Tells a collator that was not tried yet from one that could not be made; the pointer is null
    // in both cases.
    bool made = false;
    std::unique_ptr<icu::Collator> collator;

    explicit Collation(std::string_view locale) : localeId(locale) {}

    // Negative, zero or positive, like strcmp.
    [[nodiscard]] int compare(const std::string &a, const std::string &b) {
        if (!made) {
            // Set before the attempt and whatever its outcome, so a failed creation is not
            // repeated for each comparison of a sort.
            made = true;
            collator = makeCollator();
        }
        // Without a collator the lower-case forms decide: "Zed" and "zed" still tie, but the
        // locale's own letter order is lost.
        if (!collator) {
            const auto lowerA = toLower(a);
            const auto lowerB = toLower(b);
            return lowerA < lowerB ? -1 : (lowerB < lowerA ? 1 : 0);
        }
        UErrorCode status = U_ZERO_ERROR;
        const auto result = collator->compareUTF8(a, b, status);
        // An ICU failure counts as a tie, which setSorted then settles by bundle identifier.
        return U_FAILURE(status) ? 0 : static_cast<int>(result);
    }

private:
    [[nodiscard]] std::unique_ptr<icu::Collator> makeCollator() const {
        const auto locale =
            localeId.empty() ? icu::Locale::getDefault() : icu::Locale(localeId.c_str());
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> created(icu::Collator::createInstance(locale, status));
        // U_FAILURE is false for ICU's warnings, such as a fallback to the root rules for a locale
        // without its own, so those still yield a collator.
        if (U_FAILURE(status) || !created) {
            return nullptr;
        }
        // Secondary strength looks at base letters and accents but not at case: "Emacs" ties with
        // "emacs" and differs from "Émacs".
        created->setStrength(icu::Collator::SECONDARY);
        return created;
    }
};

namespace {

// Sets `reason` in two situations: with nullopt when a required member can't be read, and with a
// returned application when just its path was dropped. The caller must therefore look at the
// reason apart from the result.
std::optional<DisabledApplication> decodeApplication(const Json &json, std::string &reason) {
    auto bundleIdentifier = jsonString(json, "bundleIdentifier");
    auto displayName = jsonString(json, "displayName");
    if (!bundleIdentifier || !displayName) {
        reason = "an entry lacks bundleIdentifier or displayName";
        return std::nullopt;
    }
    std::optional<std::string> bundlePath;
    // A missing path and an explicit null both leave bundlePath empty without a reason, so neither
    // counts as damage.
    if (const auto *path = jsonMember(json, "bundlePath"); path != nullptr && !path->is_null()) {
        // A path of another type is dropped, not the exclusion: the path is only a hint.
        bundlePath = jsonAsString(*path);
        if (!bundlePath) {
            reason = "an entry's bundlePath is not text";
        }
    }
    return DisabledApplication{std::move(*bundleIdentifier), std::move(*displayName),
                               std::move(bundlePath)};
}

// Keeps the last of several applications given with one bundle identifier, at its first place.
std::vector<DisabledApplication> withoutRepeats(std::vector<DisabledApplication> applications) {
    std::vector<DisabledApplication> unique;
    for (auto &application : applications) {
        const auto existing =
            std::find_if(unique.begin(), unique.end(), [&](const DisabledApplication &kept) {
                return kept.bundleIdentifier == application.bundleIdentifier;
            });
        // The repeat overwrites the earlier slot instead of being appended: A(old), B, A(new)
        // becomes A(new), B.
        if (existing != unique.end()) {
            *existing = std::move(application);
        } else {
            unique.push_back(std::move(application));
        }
    }
    return unique;
}

} // namespace

DisabledApplicationStore::DisabledApplicationStore(UserDefaults &userDefaults, NotificationHub &hub,
                                                   DebugLog &log, std::string_view localeId)
    : userDefaults_(userDefaults), hub_(hub), log_(log),
      collation_(std::make_unique<Collation>(localeId)) {
    // Needs collation_ to exist already, since load ends in setSorted, which compares names
    // through it.
    load();
}

// Defined here, where Collation is a complete type; the header only declares it, and unique_ptr
// can't delete an incomplete type.
DisabledApplicationStore::~DisabledApplicationStore() = default;

// A linear scan, because the list is ordered by name and can't be searched by identifier any
// faster.
bool DisabledApplicationStore::isDisabled(std::string_view bundleIdentifier) const {
    const auto &applications = applications_.value();
    return std::any_of(applications.begin(), applications.end(),
                       [&](const DisabledApplication &application) {
                           return application.bundleIdentifier == bundleIdentifier;
                       });
}

// Only orders and publishes; callers must already have dropped repeated identifiers. The
// identifier breaks ties between names, so two applications both called "Terminal" keep the same
// order whichever was added first.
void DisabledApplicationStore::setSorted(std::vector<DisabledApplication> applications) {
    std::stable_sort(applications.begin(), applications.end(),
                     [this](const DisabledApplication &a, const DisabledApplication &b) {
                         const int byName = collation_->compare(a.displayName, b.displayName);
                         if (byName != 0) {
                             return byName < 0;
                         }
                         return a.bundleIdentifier < b.bundleIdentifier;
                     });
    applications_.set(std::move(applications));
}

void DisabledApplicationStore::add(DisabledApplication application) {
    // Read before the list changes; after setSorted the identifier would be found in any case.
    const bool wasListed = isDisabled(application.bundleIdentifier);
    auto applications = applications_.value();
    // The old entry is erased rather than edited in place, so a changed display name is sorted to
    // its new position.
    std::erase_if(applications, [&](const DisabledApplication &listed) {
        return listed.bundleIdentifier == application.bundleIdentifier;
    });
    applications.push_back(std::move(application));
    setSorted(std::move(applications));
    save();
    if (!wasListed) {
        report(AnalyticsChange::add, AnalyticsSource::settings, 1);
    }
}

void DisabledApplicationStore::add(std::vector<DisabledApplication> given, AnalyticsSource source) {
    if (given.empty()) {
        return;
    }
    // One application given twice is listed once: the list never holds a bundle identifier twice.
    given = withoutRepeats(std::move(given));
    // Counted against the list as it stands before the merge. With A listed and A, B, B given, the
    // repeats are already gone and the count is 1.
    int newlyListed = 0;
    for (const auto &application : given) {
        if (!isDisabled(application.bundleIdentifier)) {
            ++newlyListed;
        }
    }
    auto applications = applications_.value();
    // Must run before the loop below moves the given entries out, because it compares their
    // identifiers.
    std::erase_if(applications, [&](const DisabledApplication &listed) {
        return std::any_of(given.begin(), given.end(), [&](const DisabledApplication &application) {
            return application.bundleIdentifier == listed.bundleIdentifier;
        });
    });
    for (auto &application : given) {
        applications.push_back(std::move(application));
    }
    setSorted(std::move(applications));
    save();
    if (newlyListed > 0) {
        report(AnalyticsChange::add, source, newlyListed);
    }
}

void DisabledApplicationStore::remove(const std::set<std::string> &bundleIdentifiers) {
    auto applications = applications_.value();
    // std::erase_if returns how many entries went, so identifiers that were not listed add nothing
    // to the reported count.
    const auto removed = std::erase_if(applications, [&](const DisabledApplication &listed) {
        return bundleIdentifiers.contains(listed.bundleIdentifier);
    });
    applications_.set(std::move(applications));
    save();
    if (removed > 0) {
        report(AnalyticsChange::remove, AnalyticsSource::settings, static_cast<int>(removed));
    }
}

void DisabledApplicationStore::save() {
    auto json = Json::array();
    for (const auto &application : applications_.value()) {
        Json entry{{"bundleIdentifier", application.bundleIdentifier},
                   {"displayName", application.displayName}};
        // The member is left out rather than written as null; decodeApplication reads both the
        // same way.
        if (application.bundlePath) {
            entry["bundlePath"] = *application.bundlePath;
        }
        json.push_back(std::move(entry));
    }
    const auto text = detail::encodeJson(json);
    // If the list can't be encoded, the stored value stays as it was, while the list in memory
    // keeps the change.
    if (!text) {
        return;
    }
    // Has to precede setDataText, which replaces the very bytes the backup is meant to keep.
    backup_.writeBeforeOverwrite(userDefaults_, kStorageKey);
    userDefaults_.setDataText(kStorageKey, *text);
}

void DisabledApplicationStore::load() {
    const auto stored = detail::readStoredJson(userDefaults_, kStorageKey);
    std::vector<DisabledApplication> applications;
    std::string error = stored.error;
    if (stored.json) {
        if (!stored.json->is_array()) {
            error = "the stored JSON is not an array";
        } else {
            detail::SkippedElements skipped;
            for (const auto &element : *stored.json) {
                ++skipped.total;
                std::string reason;
                if (auto application = decodeApplication(element, reason)) {
                    applications.push_back(std::move(*application));
                }
                // Checked outside the branch above, because an entry kept without its path has a
                // reason too. One such entry is enough to have the original text logged as damaged
                // and remembered.
                if (!reason.empty()) {
                    skipped.note(reason);
                }
            }
            if (skipped.skipped > 0) {
                error = skipped.description("entries");
            }
        }
    }
    // An error without original bytes is neither logged nor remembered. The remember call isn't
    // given the defaults, so writing the backup waits for the next save.
    if (!error.empty() && stored.original) {
        log_.record("data.exclusionsLoadFailed", DebugEvent::Level::warning, {{"error", error}});
        backup_.remember(kStorageKey, *stored.original);
    }
    // A list written before repeats were refused may hold one; the first stays.
    std::vector<DisabledApplication> unique;
    for (auto &application : applications) {
        const bool seen =
            std::any_of(unique.begin(), unique.end(), [&](const DisabledApplication &kept) {
                return kept.bundleIdentifier == application.bundleIdentifier;
            });
        // A dropped repeat leaves `error` alone, so by itself it causes no log record and no
        // backup.
        if (!seen) {
            unique.push_back(std::move(application));
        }
    }
    // Nothing is saved here, so the stored text stays unchanged until the next add or remove.
    setSorted(std::move(unique));
}

void DisabledApplicationStore::report(AnalyticsChange change, AnalyticsSource source, int count) {
    hub_.usageAnalyticsAction.notify(UsageAnalyticsAction{UsageAnalyticsAction::Customization{
        AnalyticsCustomization::appExclusions, change, source, count}});
}

} // namespace tavlo
