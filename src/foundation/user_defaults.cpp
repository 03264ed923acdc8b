/*
 * Keeps typed settings under string keys and tells observers when one changes. Setting and
 * removing go through a virtual store step whose answer decides whether observers run, and the
 * typed readers go through the virtual value lookup. One store lives in a map alone; the other
 * loads a JSON file on construction and rewrites it whole after changes, either at once or later
 * on a serial queue. The mutex covers the maps and the pending flag which that queue shares with
 * the changing thread, while encoding and writing happen outside it. Members of the file that fit
 * no typed value travel beside the others, so a save does not drop them.
 */
#include "foundation/user_defaults.h"

#include <chrono>

#include "foundation/executor.h"
#include "foundation/file_io.h"
#include "foundation/json.h"

namespace tavlo {
namespace {

// A character's position is its six-bit value, so the order has to agree with the arithmetic of
// sextet in base64Decode.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four characters. A short last group is filled with zero
// bits and marked with '='. The two bytes 4D 61 give chunk 0x4D6100, sextets 19, 22, 4 and so
// "TWE=".
std::string base64Encode(const DefaultsData &data) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::uint32_t chunk =
            (static_cast<std::uint32_t>(data[i]) << 16) |
            (i + 1 < data.size() ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
            (i + 2 < data.size() ? static_cast<std::uint32_t>(data[i + 2]) : 0);
        out.push_back(kBase64Alphabet[(chunk >> 18) & 63]);
        out.push_back(kBase64Alphabet[(chunk >> 12) & 63]);
        out.push_back(i + 1 < data.size() ? kBase64Alphabet[(chunk >> 6) & 63] : '=');
        out.push_back(i + 2 < data.size() ? kBase64Alphabet[chunk & 63] : '=');
    }
    return out;
}

// Reverses base64Encode and answers nullopt for a length that is no multiple of four, a foreign
// character or a misplaced '='. Empty text gives empty data, not a failure.
std::optional<DefaultsData> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    DefaultsData out;
    out.reserve(text.size() / 4 * 3);
    auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last group may be padded. "TWE=" has padding 1 and so yields two bytes; an '='
        // in an earlier group reaches sextet and fails the decode.
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        std::uint32_t chunk = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            int value = 0;
            // Accepts '=' only in the last `padding` places. For "AB=C" padding is 1, so the '='
            // at index 2 is rejected.
            if (c == '=' && j >= static_cast<std::size_t>(4 - padding)) {
                value = 0;
            } else if ((value = sextet(c)) < 0) {
                return std::nullopt;
            }
            chunk = (chunk << 6) | static_cast<std::uint32_t>(value);
        }
        out.push_back(static_cast<std::uint8_t>(chunk >> 16));
        if (padding < 2)
            out.push_back(static_cast<std::uint8_t>(chunk >> 8));
        if (padding < 1)
            out.push_back(static_cast<std::uint8_t>(chunk));
    }
    return out;
}

// Picks the variant type from the JSON type. Nullopt means that no typed value fits, and decode
// then keeps the raw element instead.
std::optional<DefaultsValue> decodeValue(const Json &json) {
    if (json.is_boolean()) {
        return json.get<bool>();
    }
    if (const auto integer = jsonAsInteger(json)) {
        return *integer;
    }
    if (json.is_number_float()) {
        if (const auto number = jsonAsNumber(json)) {
            return *number;
        }
        return std::nullopt;
    }
    if (json.is_string()) {
        return json.get<std::string>();
    }
    if (const auto list = jsonAsStringArray(json)) {
        return *list;
    }
    // Matches exactly the shape encode writes for bytes. An object with a second member, or whose
    // text is not base64, falls through and is kept raw.
    if (json.is_object() && json.size() == 1) {
        if (const auto encoded = jsonString(json, "data")) {
            if (auto bytes = base64Decode(*encoded)) {
                return *bytes;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Stores first, so an observer that reads the key sees the new value. Setting an equal value ends
// here and notifies nobody.
void UserDefaults::set(std::string_view key, DefaultsValue value) {
    if (!store(key, std::move(value))) {
        return;
    }
    // Copied before any observer runs, so the name stays valid even if an observer destroys the
    // text `key` points into.
    const std::string name(key);
    if (const auto found = keyObservers_.find(key); found != keyObservers_.end()) {
        found->second.notify();
    }
    anyObservers_.notify(name);
}

void UserDefaults::remove(std::string_view key) {
    if (!store(key, std::nullopt)) {
        return;
    }
    const std::string name(key);
    if (const auto found = keyObservers_.find(key); found != keyObservers_.end()) {
        found->second.notify();
    }
    anyObservers_.notify(name);
}

// This and the other typed readers answer nullopt both for a missing key and for a value of
// another type.
std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    const auto stored = value(key);
    if (stored && std::holds_alternative<bool>(*stored)) {
        return std::get<bool>(*stored);
    }
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    const auto stored = value(key);
    if (stored && std::holds_alternative<std::int64_t>(*stored)) {
        return std::get<std::int64_t>(*stored);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    const auto stored = value(key);
    if (stored && std::holds_alternative<double>(*stored)) {
        return std::get<double>(*stored);
    }
    if (stored && std::holds_alternative<std::int64_t>(*stored)) {
        // Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
        return static_cast<double>(std::get<std::int64_t>(*stored));
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    const auto stored = value(key);
    if (stored && std::holds_alternative<std::string>(*stored)) {
        return std::get<std::string>(*stored);
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringList(std::string_view key) const {
    const auto stored = value(key);
    if (stored && std::holds_alternative<std::vector<std::string>>(*stored)) {
        return std::get<std::vector<std::string>>(*stored);
    }
    return std::nullopt;
}

std::optional<DefaultsData> UserDefaults::data(std::string_view key) const {
    const auto stored = value(key);
    if (stored && std::holds_alternative<DefaultsData>(*stored)) {
        return std::get<DefaultsData>(*stored);
    }
    return std::nullopt;
}

// The bytes are taken over as they are, without a check that they form valid UTF-8. Empty data
// gives an empty string, a missing key nullopt.
std::optional<std::string> UserDefaults::dataText(std::string_view key) const {
    const auto bytes = data(key);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

void UserDefaults::setDataText(std::string_view key, std::string_view text) {
    set(key, DefaultsData(text.begin(), text.end()));
}

// The key needs no value yet. Its signal is made in place for the first observer and shared by
// later ones.
Connection UserDefaults::observe(std::string_view key, std::function<void()> observer) {
    auto found = keyObservers_.find(key);
    if (found == keyObservers_.end()) {
        found = keyObservers_.try_emplace(std::string(key)).first;
    }
    return found->second.connect(std::move(observer));
}

Connection UserDefaults::observeAll(std::function<void(const std::string &)> observer) {
    return anyObservers_.connect(std::move(observer));
}

std::optional<DefaultsValue> InMemoryUserDefaults::value(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// An empty optional means removal. The result drives the notifications, so it is false when
// nothing was there to remove or the value was equal.
bool InMemoryUserDefaults::store(std::string_view key, std::optional<DefaultsValue> value) {
    const auto found = values_.find(key);
    if (!value) {
        if (found == values_.end()) {
            return false;
        }
        values_.erase(found);
        return true;
    }
    if (found != values_.end()) {
        // Variants compare by type as well: replacing the integer 1 with the double 1.0 is a
        // change. A NaN never equals itself, so storing it again counts as a change too.
        if (found->second == *value) {
            return false;
        }
        found->second = std::move(*value);
        return true;
    }
    values_.emplace(std::string(key), std::move(*value));
    return true;
}

JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path path) : path_(std::move(path)) {
    load();
}

// The queue is held by pointer and used again by the destructor's flush, so it must outlive this
// object.
JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path path, SerialQueue &queue,
                                           std::chrono::milliseconds saveDelay)
    : path_(std::move(path)), queue_(&queue), saveDelay_(saveDelay) {
    load();
}

JsonFileUserDefaults::~JsonFileUserDefaults() {
    // Cancelled first: a delayed save the queue has already taken cannot be stopped, but the
    // last write below waits for it, and none can fall due after that.
    scheduledSave_.cancel();
    flush();
}

// Answers with a copy made under the lock. Keys held only in kept_ read as missing.
std::optional<DefaultsValue> JsonFileUserDefaults::value(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Keeps each key in at most one of values_ and kept_. Removing a key that is only in kept_ counts
// as a change, although value() gave nothing for it before.
bool JsonFileUserDefaults::store(std::string_view key, std::optional<DefaultsValue> value) {
    bool scheduleSave = false;
    {
        const std::lock_guard lock(mutex_);
        const auto found = values_.find(key);
        if (!value) {
            const auto keptFound = kept_.find(key);
            if (found == values_.end() && keptFound == kept_.end()) {
                return false;
            }
            if (found != values_.end()) {
                values_.erase(found);
            }
            if (keptFound != kept_.end()) {
                kept_.erase(keptFound);
            }
        } else if (found != values_.end()) {
            if (found->second == *value) {
                return false;
            }
            found->second = std::move(*value);
        } else {
            if (const auto keptFound = kept_.find(key); keptFound != kept_.end()) {
                kept_.erase(keptFound);
            }
            values_.emplace(std::string(key), std::move(*value));
        }
        // Only the first change of a burst schedules a save, and the delay runs from that one:
        // with 500 ms, changes at 0, 100 and 400 ms are all written at about 500 ms.
        scheduleSave = !savePending_;
        savePending_ = true;
    }
    // Runs after the lock is released, because saveIfPending takes the same non-recursive mutex.
    if (queue_ == nullptr) {
        saveIfPending();
    } else if (scheduleSave) {
        scheduledSave_ = queue_->executeAfter(saveDelay_, [this] { saveIfPending(); });
    }
    return true;
}

void JsonFileUserDefaults::flush() {
    if (queue_ == nullptr) {
        saveIfPending();
        return;
    }
    // Writing on the queue keeps saves one after another, so two never write the file at the same
    // time.
    queue_->sync([this] { saveIfPending(); });
}

void JsonFileUserDefaults::saveIfPending() {
    Values values;
    KeptValues kept;
    {
        // Copied, not encoded, under the lock: the main thread waits for a copy at most.
        const std::lock_guard lock(mutex_);
        // A flush may already have written what a delayed save was scheduled for; that save then
        // ends here.
        if (!savePending_) {
            return;
        }
        // Cleared under the same lock as the copy. A change made during the write sets it again
        // and schedules another save, where clearing it afterwards would lose that change.
        savePending_ = false;
        values = values_;
        kept = kept_;
    }
    if (path_.has_parent_path()) {
        (void)createPrivateDirectories(path_.parent_path());
    }
    const auto written = writeFileAtomically(path_, encode(values, kept));
    lastSaveFailed_ = !written.has_value();
    if (written) {
        saveFailureReported_ = false;
        return;
    }
    // After failure, failure, success, failure the handler has run twice: for the first and the
    // last.
    if (!saveFailureReported_ && saveFailureHandler_) {
        saveFailureReported_ = true;
        saveFailureHandler_(rawValue(written.error()));
    }
}

std::string JsonFileUserDefaults::encode(const Values &values, const KeptValues &kept) {
    Json object = Json::object();
    // Kept members go in first, so a typed value would win if both maps held the same key.
    for (const auto &[key, json] : kept) {
        object[key] = json;
    }
    for (const auto &entry : values) {
        const auto &key = entry.first; // named, not a structured binding: lambdas capture it
        const auto &value = entry.second;
        std::visit(
            [&](const auto &stored) {
                using T = std::decay_t<decltype(stored)>;
                if constexpr (std::is_same_v<T, DefaultsData>) {
                    object[key] = Json{{"data", base64Encode(stored)}};
                } else {
                    object[key] = stored;
                }
            },
            value);
    }
    // Indents with one tab per level and leaves non-ASCII text unescaped. The replace handler
    // writes U+FFFD for invalid UTF-8, where the default would throw in the middle of a save.
    return object.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}

// Nullopt means the text as a whole is unusable, and `kept` is then untouched. A single odd member
// does not fail the decode; without `kept` it is dropped.
std::optional<JsonFileUserDefaults::Values> JsonFileUserDefaults::decode(std::string_view text,
                                                                         KeptValues *kept) {
    const auto json = parseJson(text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    Values values;
    for (const auto &[key, element] : json->items()) {
        if (auto value = decodeValue(element)) {
            values.emplace(key, std::move(*value));
        } else if (kept != nullptr) {
            kept->emplace(key, element);
        }
    }
    return values;
}

// Takes no lock, as it runs only from the constructors, before the object is shared.
void JsonFileUserDefaults::load() {
    const auto contents = readFile(path_, 64ULL * 1024 * 1024);
    // A missing file is the normal first start: the store stays empty and no load problem is
    // recorded.
    if (!contents && contents.error() == FileError::notFound) {
        return;
    }
    if (contents) {
        if (auto decoded = decode(*contents, &kept_)) {
            values_ = std::move(*decoded);
            return;
        }
    }
    // Keep the damaged (or unreadable, or oversized) file for the user and for us: the first save
    // would otherwise replace it with defaults.
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    auto aside = path_;
    aside += ".damaged-" + std::to_string(stamp);
    std::error_code error;
    // The error_code form does not throw for a failed rename; the failure shows as an empty keptAs
    // path instead.
    std::filesystem::rename(path_, aside, error);
    const auto problem =
        contents ? std::string("unparsable") : std::string(rawValue(contents.error()));
    loadProblem_ = LoadProblem{problem, error ? std::filesystem::path{} : aside};
}

} // namespace tavlo
