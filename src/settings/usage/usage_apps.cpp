/*
 * Builds the ranked list of applications for a period and words the figures shown with it. The
 * counts since the period's start are summed and sorted before the list is cut, so the shares of
 * the rows kept can add up to less than 100%. Equal counts are ordered by names from the cache,
 * compared with one collator that is made on the first comparison.
 */
#include "settings/usage/usage_apps.h"

#include <algorithm>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "foundation/text.h"
#include "settings/usage/usage_formats.h"

namespace tavlo {

// The reference stays valid as long as the cache: a std::map does not move its elements on
// insertion, and no entry is erased here. The sort in `list` needs this, as it holds two names at
// once.
const std::string &ApplicationNameCache::name(const std::string &bundleIdentifier) {
    if (const auto found = names_.find(bundleIdentifier); found != names_.end()) {
        return found->second;
    }
    auto resolved = resolve_ ? resolve_(bundleIdentifier) : std::nullopt;
    // An empty name counts as none. The identifier is then stored in its place, so a failed lookup
    // is not repeated.
    if (!resolved || resolved->empty()) {
        resolved = bundleIdentifier;
    }
    return names_.emplace(bundleIdentifier, std::move(*resolved)).first->second;
}

namespace UsageApps {

bool namesInOrder(std::string_view a, std::string_view b) {
    // Built once: sorting fifty names would otherwise open the collation data each time.
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale(userCollationLocale().c_str()), status));
        if (U_FAILURE(status) || !made) {
            return std::unique_ptr<icu::Collator>();
        }
        // Secondary strength ignores case but still tells accents apart: "Mail" equals "mail",
        // "café" differs from "cafe".
        made->setStrength(icu::Collator::SECONDARY);
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    // Without a collator the order is by bytes, which puts "Zoom" before "app".
    if (!collator) {
        return a < b;
    }
    UErrorCode status = U_ZERO_ERROR;
    return collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                 icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                 status) == UCOL_LESS;
}

List list(UsagePeriod period, const InsertionHistory &history, WallTime now,
          ApplicationNameCache &names) {
    List result;
    for (const auto &[app, count] : history.appCounts(startDate(period, now, history.calendar()))) {
        result.items.push_back({app, count});
        result.total += count;
    }
    std::sort(result.items.begin(), result.items.end(),
              [&](const UsageAppCount &a, const UsageAppCount &b) {
                  if (a.count != b.count) {
                      return a.count > b.count;
                  }
                  return namesInOrder(names.name(a.bundleIdentifier),
                                      names.name(b.bundleIdentifier));
              });
    if (result.items.size() > kMaxItems) {
        result.items.resize(kMaxItems);
    }
    return result;
}

// 3 of 12 gives 0.25; an empty period has a total of 0 and gives 0 instead of a division by zero.
double share(std::int64_t count, std::int64_t total) {
    return total < 1 ? 0 : static_cast<double>(count) / static_cast<double>(total);
}

std::string shareText(double share, const UsageFormats &formats) {
    // 1 of 400 is 0.0025, which would round to 0% although there was an insertion. A share of
    // exactly 0 goes to the formatter.
    if (share > 0 && share < 0.005) {
        return "<1%";
    }
    return formats.percent(share);
}

std::string countText(std::int64_t count) {
    return count == 1 ? "1 emoji" : std::to_string(count) + " emojis";
}

std::string_view emptyText(UsagePeriod period) {
    switch (period) {
    case UsagePeriod::week:
        return "No emojis inserted in an app this week yet.";
    case UsagePeriod::month:
        return "No emojis inserted in an app this month yet.";
    case UsagePeriod::allTime:
        break;
    }
    return "The apps you insert emojis in will show up here.";
}

} // namespace UsageApps
} // namespace tavlo
