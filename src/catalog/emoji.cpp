/*
 * Converts catalog records between JSON and the emoji structs, and picks the text to use for a
 * skin tone. Decoding reads each field through small helpers that give either a value or an error
 * code, and TAVLO_TAKE returns the first error to the caller, so a failed decode yields no
 * half-filled record. Tones and shortcodes are read leniently: an unfit value there becomes an
 * empty list, not an error. Encoding leaves out optional fields that hold no value. The tones
 * gathered while decoding are what unicodeFor later matches against the user's choice.
 */
#include "catalog/emoji.h"

#include <cmath>
#include <utility>

namespace tavlo {

namespace {

using Error = EmojiDecodingError;

// A key that is absent or null counts as absent; any other value must have the asked type.
bool isAbsent(const Json &object, std::string_view key) {
    const auto *member = jsonMember(object, key);
    return member == nullptr || member->is_null();
}

// Absence is tested first to keep the two errors apart: a null label gives missingField, while a
// label that is an array gives wrongType.
Expected<std::string, Error> requiredString(const Json &object, std::string_view key) {
    if (isAbsent(object, key)) {
        return makeUnexpected(Error::missingField);
    }
    auto value = jsonString(object, key);
    if (!value) {
        return makeUnexpected(Error::wrongType);
    }
    return std::move(*value);
}

Expected<std::int64_t, Error> requiredInteger(const Json &object, std::string_view key) {
    if (isAbsent(object, key)) {
        return makeUnexpected(Error::missingField);
    }
    const auto value = jsonInteger(object, key);
    if (!value) {
        return makeUnexpected(Error::wrongType);
    }
    return *value;
}

// Versions feed ranking comparisons, so a number that is not finite reads as 0.
Expected<double, Error> requiredDouble(const Json &object, std::string_view key) {
    if (isAbsent(object, key)) {
        return makeUnexpected(Error::missingField);
    }
    // isAbsent has already ruled out a null pointer, so the member is read without another check.
    // Integers count as numbers too: a version of 1 reads as 1.0.
    const auto *member = jsonMember(object, key);
    if (!member->is_number()) {
        return makeUnexpected(Error::wrongType);
    }
    const auto value = member->get<double>();
    return std::isfinite(value) ? value : 0.0;
}

// The result has two layers: the outer one tells whether the field was usable, the inner one
// whether it was there. An absent or null key is therefore a success holding an empty optional,
// not an error.
Expected<std::optional<std::int64_t>, Error> optionalInteger(const Json &object,
                                                             std::string_view key) {
    if (isAbsent(object, key)) {
        return std::optional<std::int64_t>{};
    }
    const auto value = jsonInteger(object, key);
    if (!value) {
        return makeUnexpected(Error::wrongType);
    }
    return std::optional<std::int64_t>{*value};
}

Expected<std::optional<std::string>, Error> optionalString(const Json &object,
                                                           std::string_view key) {
    if (isAbsent(object, key)) {
        return std::optional<std::string>{};
    }
    auto value = jsonString(object, key);
    if (!value) {
        return makeUnexpected(Error::wrongType);
    }
    return std::optional<std::string>{std::move(*value)};
}

// Takes a single integer or a list of them and never fails: 3 gives {3}, [1, 2] gives {1, 2}, and
// an absent key gives an empty list.
std::vector<std::int64_t> lenientTones(const Json &object) {
    const auto *member = jsonMember(object, "tone");
    if (member == nullptr) {
        return {};
    }
    if (const auto single = jsonAsInteger(*member)) {
        return {*single};
    }
    if (!member->is_array()) {
        return {};
    }
    std::vector<std::int64_t> tones;
    for (const auto &element : *member) {
        const auto tone = jsonAsInteger(element);
        if (!tone) {
            // One bad element drops the whole list. Keeping the good part of [1, null] would leave
            // {1}, which unicodeFor would take for a one-person variant.
            return {};
        }
        tones.push_back(*tone);
    }
    return tones;
}

// Never an error either: a list of strings is taken as it is, a lone string becomes a list of one,
// and anything else gives an empty list.
std::vector<std::string> lenientShortcodes(const Json &object) {
    const auto *member = jsonMember(object, "shortcodes");
    if (member == nullptr) {
        return {};
    }
    if (auto list = jsonAsStringArray(*member)) {
        return std::move(*list);
    }
    if (auto single = jsonAsString(*member)) {
        return {std::move(*single)};
    }
    return {};
}

// An empty optional writes no key at all instead of a null; the decoding helpers treat both as
// absent.
template <class T>
void writeIfPresent(OrderedJson &json, const char *key, const std::optional<T> &v) {
    if (v) {
        json[key] = *v;
    }
}

} // namespace

// The switch has no default, so a compiler can warn when a new case has no name here. The last
// return serves only a value outside the enum.
std::string_view rawValue(EmojiDecodingError error) {
    switch (error) {
    case EmojiDecodingError::notAnObject:
        return "notAnObject";
    case EmojiDecodingError::missingField:
        return "missingField";
    case EmojiDecodingError::wrongType:
        return "wrongType";
    }
    return "unknown";
}

Expected<EmojiSkin, EmojiDecodingError> EmojiSkin::decode(const Json &json) {
    if (!json.is_object()) {
        return makeUnexpected(Error::notAnObject);
    }
    EmojiSkin skin;
// Moves the value of one helper call into the target, or returns its error from the enclosing
// function, which must therefore return an Expected with the same error type. The braces give each
// use its own result variable. Emoji::decode uses the macro as well, so it is undefined only
// there.
#define TAVLO_TAKE(target, expr)                                                                   \
    {                                                                                              \
        auto result = (expr);                                                                      \
        if (!result) {                                                                             \
            return makeUnexpected(result.error());                                                 \
        }                                                                                          \
        target = std::move(*result);                                                               \
    }
    // When several fields are bad, the order of these reads decides which error is reported.
    TAVLO_TAKE(skin.label, requiredString(json, "label"))
    TAVLO_TAKE(skin.hexcode, requiredString(json, "hexcode"))
    TAVLO_TAKE(skin.emoji, requiredString(json, "emoji"))
    TAVLO_TAKE(skin.text, optionalString(json, "text"))
    TAVLO_TAKE(skin.type, requiredInteger(json, "type"))
    TAVLO_TAKE(skin.order, optionalInteger(json, "order"))
    TAVLO_TAKE(skin.group, optionalInteger(json, "group"))
    TAVLO_TAKE(skin.subgroup, optionalInteger(json, "subgroup"))
    TAVLO_TAKE(skin.version, requiredDouble(json, "version"))
    skin.tones = lenientTones(json);
    return skin;
}

OrderedJson EmojiSkin::encode() const {
    OrderedJson json = OrderedJson::object();
    json["label"] = label;
    json["hexcode"] = hexcode;
    json["emoji"] = emoji;
    writeIfPresent(json, "text", text);
    json["type"] = type;
    writeIfPresent(json, "order", order);
    writeIfPresent(json, "group", group);
    writeIfPresent(json, "subgroup", subgroup);
    json["version"] = version;
    // Written as a list even if it was read as a single number, so 3 comes back as [3];
    // lenientTones accepts both forms.
    json["tone"] = tones;
    return json;
}

// The id must be computed before hexcodeValue is moved from. Members are initialised in the order
// of their declaration, so id has to stay declared ahead of hexcode.
Emoji::Emoji(std::string hexcodeValue, std::string unicodeValue, std::string labelValue)
    : id(idForHexcode(hexcodeValue)), hexcode(std::move(hexcodeValue)),
      unicode(std::move(unicodeValue)), label(std::move(labelValue)) {}

// Lowers only the ASCII letters, whatever the locale, and keeps the rest: "2764-FE0F" gives
// "emoji_2764-fe0f".
std::string Emoji::idForHexcode(std::string_view hexcode) {
    std::string id = "emoji_";
    id.reserve(id.size() + hexcode.size());
    for (const char c : hexcode) {
        id.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return id;
}

Expected<Emoji, EmojiDecodingError> Emoji::decode(const Json &json) {
    if (!json.is_object()) {
        return makeUnexpected(Error::notAnObject);
    }
    // Read into locals first, because the constructor needs the hexcode to derive the id. An "id"
    // key in the JSON is not looked at, and popularityScore keeps its default of 0.
    std::string hexcode;
    std::string unicode;
    std::string label;
    TAVLO_TAKE(hexcode, requiredString(json, "hexcode"))
    TAVLO_TAKE(unicode, requiredString(json, "emoji"))
    TAVLO_TAKE(label, requiredString(json, "label"))
    Emoji emoji(std::move(hexcode), std::move(unicode), std::move(label));
    // Stricter than the shortcodes: absent or null tags leave the list empty, but tags of a wrong
    // type fail the whole record.
    if (!isAbsent(json, "tags")) {
        auto tags = jsonStringArray(json, "tags");
        if (!tags) {
            return makeUnexpected(Error::wrongType);
        }
        emoji.tags = std::move(*tags);
    }
    emoji.shortcodes = lenientShortcodes(json);
    TAVLO_TAKE(emoji.group, optionalInteger(json, "group"))
    TAVLO_TAKE(emoji.subgroup, optionalInteger(json, "subgroup"))
    TAVLO_TAKE(emoji.order, optionalInteger(json, "order"))
    TAVLO_TAKE(emoji.version, requiredDouble(json, "version"))
    TAVLO_TAKE(emoji.type, requiredInteger(json, "type"))
    TAVLO_TAKE(emoji.text, optionalString(json, "text"))
    if (!isAbsent(json, "skins")) {
        const auto *skins = jsonMember(json, "skins");
        if (!skins->is_array()) {
            return makeUnexpected(Error::wrongType);
        }
        // An empty array still fills the optional, so encode writes it back as [] and not as an
        // absent key. A single skin that fails to decode fails the emoji.
        std::vector<EmojiSkin> decoded;
        decoded.reserve(skins->size());
        for (const auto &element : *skins) {
            auto skin = EmojiSkin::decode(element);
            if (!skin) {
                return makeUnexpected(skin.error());
            }
            decoded.push_back(std::move(*skin));
        }
        emoji.skins = std::move(decoded);
    }
#undef TAVLO_TAKE
    return emoji;
}

// The id and popularityScore are not written; decode derives the first again from the hexcode.
OrderedJson Emoji::encode() const {
    OrderedJson json = OrderedJson::object();
    json["hexcode"] = hexcode;
    json["emoji"] = unicode;
    json["label"] = label;
    json["tags"] = tags;
    json["shortcodes"] = shortcodes;
    writeIfPresent(json, "group", group);
    writeIfPresent(json, "subgroup", subgroup);
    writeIfPresent(json, "order", order);
    json["version"] = version;
    json["type"] = type;
    writeIfPresent(json, "text", text);
    if (skins) {
        auto list = OrderedJson::array();
        for (const auto &skin : *skins) {
            list.push_back(skin.encode());
        }
        json["skins"] = std::move(list);
    }
    return json;
}

// The enum's position is compared directly with the tone numbers: medium is 3 and picks the skin
// whose tones are {3}. Reordering the enum would select wrong variants.
std::string Emoji::unicodeFor(SkinTonePreference skinTone) const {
    const auto tone = static_cast<std::int64_t>(skinTone);
    if (tone == 0 || !skins || skins->empty()) {
        return unicode;
    }
    // All skins are checked before one is picked, since a skin with a single tone may stand ahead
    // of one with two, and returning it early would tone a multi-person emoji.
    for (const auto &skin : *skins) {
        if (skin.tones.size() > 1) {
            return unicode;
        }
    }
    for (const auto &skin : *skins) {
        if (skin.tones.size() == 1 && skin.tones.front() == tone) {
            return skin.emoji;
        }
    }
    return unicode;
}

} // namespace tavlo
