#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "personal/insertion_history.h"

namespace tavlo {

class UsageFormats;

// One row of the "Where you use emojis" list.
struct UsageAppCount {
    std::string bundleIdentifier;
    std::int64_t count = 0;
    friend bool operator==(const UsageAppCount &, const UsageAppCount &) = default;
};

// Resolves and remembers application names for the process: each identifier is looked up once
// (through `resolve`, for example the installed desktop entries); an identifier without a name
// stands for itself. Main thread.
class ApplicationNameCache {
public:
    using Resolver = std::function<std::optional<std::string>(std::string_view bundleIdentifier)>;
    explicit ApplicationNameCache(Resolver resolve) : resolve_(std::move(resolve)) {}

    [[nodiscard]] const std::string &name(const std::string &bundleIdentifier);

private:
    Resolver resolve_;
    std::map<std::string, std::string, std::less<>> names_;
};

// The applications emoji went into in a period, at most fifty, with their share of every insertion
// of the period (the total counts the applications left out too). Main thread.
namespace UsageApps {
inline constexpr std::size_t kMaxItems = 50;

struct List {
    std::vector<UsageAppCount> items;
    std::int64_t total = 0;
};

// Larger count first; equal counts by display name, case-insensitive with numbers compared by value
// ("App 2" before "App 10").
[[nodiscard]] List list(UsagePeriod period, const InsertionHistory &history, WallTime now,
                        ApplicationNameCache &names);
[[nodiscard]] double share(std::int64_t count, std::int64_t total);
// "<1%" for a share above 0 and below half a percent; otherwise the locale's whole percent.
[[nodiscard]] std::string shareText(double share, const UsageFormats &formats);
// "1 emoji", "2 emojis".
[[nodiscard]] std::string countText(std::int64_t count);
[[nodiscard]] std::string_view emptyText(UsagePeriod period);
// Whether `a` sorts before `b` as names are sorted for people.
[[nodiscard]] bool namesInOrder(std::string_view a, std::string_view b);
} // namespace UsageApps

} // namespace tavlo
