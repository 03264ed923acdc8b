/*
 * Loads a JSON document from one defaults key, encodes a document back to text, and tallies list
 * elements that were skipped. A failed read keeps the original value beside the error, so callers
 * can tell a damaged value from an absent key.
 */
#include "personal/stored_json.h"

#include <variant>

namespace tavlo::detail {

StoredJson readStoredJson(const UserDefaults &defaults, std::string_view key) {
    StoredJson stored;
    stored.original = defaults.value(key);
    if (!stored.original) {
        return stored;
    }
    const auto *bytes = std::get_if<DefaultsData>(&*stored.original);
    if (bytes == nullptr) {
        stored.error = "the stored value is not data";
        return stored;
    }
    const std::string_view text(reinterpret_cast<const char *>(bytes->data()), bytes->size());
    stored.json = parseJson(text);
    if (!stored.json) {
        stored.error = "the stored data is not JSON";
    }
    return stored;
}

std::optional<std::string> encodeJson(const Json &json) {
    try {
        // Strict handling throws on invalid UTF-8 instead of altering the text.
        return json.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

void SkippedElements::note(std::string_view reason) {
    // Notes "a" then "b" leave skipped at 2 and firstReason "a".
    if (skipped == 0) {
        firstReason = reason;
    }
    ++skipped;
}

std::string SkippedElements::description(std::string_view noun) const {
    return std::to_string(skipped) + " of " + std::to_string(total) + " " + std::string(noun) +
           " not read in full: " + firstReason;
}

} // namespace tavlo::detail
