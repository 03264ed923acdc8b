#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.h"
#include "foundation/user_defaults.h"

namespace tavlo::detail {

// The largest count a store keeps or reads back: more insertions than anyone makes in a lifetime,
// yet sums over every stored day and emoji stay far from the 64-bit limit. Counts stop growing
// here.
inline constexpr std::int64_t kMaximumStoredCount = std::int64_t{1} << 32;

// A JSON document kept as data under one defaults key, as read at load.
struct StoredJson {
    std::optional<DefaultsValue> original; // absent when the key is absent
    std::optional<Json> json;              // absent when absent or unreadable
    std::string error;                     // why `original` could not be read; never its content
};

[[nodiscard]] StoredJson readStoredJson(const UserDefaults &defaults, std::string_view key);

// Compact JSON text, or nothing when the document holds text that is not valid UTF-8.
[[nodiscard]] std::optional<std::string> encodeJson(const Json &json);

// Tallies the elements skipped while decoding a list, for one log line per load.
struct SkippedElements {
    std::size_t skipped = 0;
    std::size_t total = 0;
    std::string firstReason;

    void note(std::string_view reason);
    // "2 of 7 records not read in full: count is missing or not an integer"
    [[nodiscard]] std::string description(std::string_view noun) const;
};

} // namespace tavlo::detail
