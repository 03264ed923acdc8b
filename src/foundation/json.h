#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Strict JSON reading: parsing never throws, and each reader answers only for the exact type asked
// (an integer is not a string, a double is not an integer, null is not absent), so stored data is
// never silently reinterpreted.

[[nodiscard]] std::optional<Json> parseJson(std::string_view text);
[[nodiscard]] std::optional<OrderedJson> parseOrderedJson(std::string_view text);

// Members of an object; absent when `object` is not an object or has no such key or the wrong type.
[[nodiscard]] const Json *jsonMember(const Json &object, std::string_view key);
[[nodiscard]] std::optional<std::string> jsonString(const Json &object, std::string_view key);
[[nodiscard]] std::optional<bool> jsonBool(const Json &object, std::string_view key);
// Whole numbers only (signed or unsigned within int64).
[[nodiscard]] std::optional<std::int64_t> jsonInteger(const Json &object, std::string_view key);
// Any finite number; NaN and infinities (which JSON cannot carry but parsers may yield) are absent.
[[nodiscard]] std::optional<double> jsonNumber(const Json &object, std::string_view key);
// An array whose every element is a string; absent if any element is not.
[[nodiscard]] std::optional<std::vector<std::string>> jsonStringArray(const Json &object,
                                                                      std::string_view key);

// The same for a value itself rather than a member.
[[nodiscard]] std::optional<std::string> jsonAsString(const Json &value);
[[nodiscard]] std::optional<std::int64_t> jsonAsInteger(const Json &value);
[[nodiscard]] std::optional<double> jsonAsNumber(const Json &value);
[[nodiscard]] std::optional<std::vector<std::string>> jsonAsStringArray(const Json &value);

} // namespace tavlo
