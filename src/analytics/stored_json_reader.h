#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.h"

namespace tavlo::detail {

// Reads one stored record strictly: a required key must be there with its type; an optional key
// may be missing or null (both read as absent) but a value of another type fails. The first
// failure sticks, so a decoder reads every field and checks `failed` once.
class StrictJsonReader {
public:
    explicit StrictJsonReader(const Json &object) : object_(object) {
        if (!object.is_object()) {
            failed = true;
        }
    }

    // The member, or null when missing or null.
    [[nodiscard]] const Json *optionalMember(std::string_view key) const {
        const auto *member = jsonMember(object_, key);
        return member == nullptr || member->is_null() ? nullptr : member;
    }
    [[nodiscard]] const Json *requiredMember(std::string_view key) {
        const auto *member = optionalMember(key);
        if (member == nullptr) {
            failed = true;
        }
        return member;
    }

    template <class T, class Read> std::optional<T> optional(std::string_view key, Read read) {
        const auto *member = optionalMember(key);
        if (member == nullptr) {
            return std::nullopt;
        }
        auto value = read(*member);
        if (!value) {
            failed = true;
        }
        return value;
    }
    template <class T, class Read> std::optional<T> required(std::string_view key, Read read) {
        if (optionalMember(key) == nullptr) {
            failed = true;
            return std::nullopt;
        }
        return optional<T>(key, read);
    }

    [[nodiscard]] static std::optional<std::string> string(const Json &v) {
        return jsonAsString(v);
    }
    [[nodiscard]] static std::optional<std::int64_t> integer(const Json &v) {
        return jsonAsInteger(v);
    }
    [[nodiscard]] static std::optional<double> number(const Json &v) { return jsonAsNumber(v); }
    [[nodiscard]] static std::optional<bool> boolean(const Json &v) {
        return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
    }

    bool failed = false;

private:
    const Json &object_;
};

// A count per enumeration value as stored: an array alternating raw value and count, in the map's
// order (never an object, so the stored form keeps its order).
template <class E> OrderedJson encodeCounts(const std::map<E, std::int64_t> &counts) {
    OrderedJson array = OrderedJson::array();
    for (const auto &[key, count] : counts) {
        array.push_back(rawValue(key));
        array.push_back(count);
    }
    return array;
}

// An odd length, an unknown raw value or a count that is not an integer fails.
template <class E, class Parse>
std::optional<std::map<E, std::int64_t>> decodeCounts(const Json &json, Parse parse) {
    if (!json.is_array() || json.size() % 2 != 0) {
        return std::nullopt;
    }
    std::map<E, std::int64_t> counts;
    for (std::size_t i = 0; i < json.size(); i += 2) {
        const auto name = jsonAsString(json[i]);
        const auto count = jsonAsInteger(json[i + 1]);
        if (!name || !count) {
            return std::nullopt;
        }
        const auto key = parse(*name);
        if (!key) {
            return std::nullopt;
        }
        counts.insert_or_assign(key.value(), *count);
    }
    return counts;
}

} // namespace tavlo::detail
