/*
 * Parses text with nlohmann::json and reads typed values out of the result, answering nullopt or a
 * null pointer when the parse fails, a member is missing or its type is wrong. The keyed readers
 * find their value through jsonMember, and all but jsonBool then pass it to the matching jsonAs
 * function, so a type's rule holds alike for members and bare values.
 */
#include "foundation/json.h"

#include <cmath>

namespace tavlo {

std::optional<Json> parseJson(std::string_view text) {
    // With exceptions off, a syntax error comes back as a discarded value, which must not be
    // mistaken for JSON null.
    auto value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<OrderedJson> parseOrderedJson(std::string_view text) {
    auto value = OrderedJson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// The pointer leads into `object`, so it must not outlive that object or a change to it.
const Json *jsonMember(const Json &object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> jsonAsString(const Json &value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get_ref<const std::string &>();
}

std::optional<std::int64_t> jsonAsInteger(const Json &value) {
    // Tested first because is_number_integer is also true for unsigned values. Without the range
    // check, 9223372036854775808 would turn negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<double> jsonAsNumber(const Json &value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    // Integers are accepted too, and those beyond 2^53 may be rounded.
    const auto number = value.get<double>();
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::vector<std::string>> jsonAsStringArray(const Json &value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> strings;
    strings.reserve(value.size());
    for (const auto &element : value) {
        // One wrong element discards the whole array: ["a", 1] gives nothing, while [] gives an
        // empty vector.
        if (!element.is_string()) {
            return std::nullopt;
        }
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::optional<std::string> jsonString(const Json &object, std::string_view key) {
    const auto *member = jsonMember(object, key);
    return member ? jsonAsString(*member) : std::nullopt;
}

std::optional<bool> jsonBool(const Json &object, std::string_view key) {
    const auto *member = jsonMember(object, key);
    if (!member || !member->is_boolean()) {
        return std::nullopt;
    }
    return member->get<bool>();
}

std::optional<std::int64_t> jsonInteger(const Json &object, std::string_view key) {
    const auto *member = jsonMember(object, key);
    return member ? jsonAsInteger(*member) : std::nullopt;
}

std::optional<double> jsonNumber(const Json &object, std::string_view key) {
    const auto *member = jsonMember(object, key);
    return member ? jsonAsNumber(*member) : std::nullopt;
}

std::optional<std::vector<std::string>> jsonStringArray(const Json &object, std::string_view key) {
    const auto *member = jsonMember(object, key);
    return member ? jsonAsStringArray(*member) : std::nullopt;
}

} // namespace tavlo
