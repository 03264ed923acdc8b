#pragma once

#include "foundation/signal.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavlo {

using DefaultsData = std::vector<std::uint8_t>;
using DefaultsValue =
    std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, DefaultsData>;

// The user's settings and small stores: typed values under string keys. Typed readers answer only for
// the stored type (an integer reads as a double too). Main thread.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    [[nodiscard]] virtual std::optional<DefaultsValue> value(std::string_view key) const = 0;
    // Stores the value and tells the key's observers when it changed.
    void set(std::string_view key, DefaultsValue value);
    void remove(std::string_view key);

    [[nodiscard]] std::optional<bool> boolValue(std::string_view key) const;
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view key) const;
    [[nodiscard]] std::optional<double> doubleValue(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    [[nodiscard]] std::optional<std::vector<std::string>> stringList(std::string_view key) const;
    [[nodiscard]] std::optional<DefaultsData> data(std::string_view key) const;
    // Data stored as bytes, read as text (stores keep JSON documents as data).
    [[nodiscard]] std::optional<std::string> dataText(std::string_view key) const;
    void setDataText(std::string_view key, std::string_view text);

    // Called after `key` changed (set to a different value, or removed).
    [[nodiscard]] Connection observe(std::string_view key, std::function<void()> observer);
    // Called with the key after any change.
    [[nodiscard]] Connection observeAll(std::function<void(const std::string &)> observer);

protected:
    // Returns whether the stored value changed.
    virtual bool store(std::string_view key, std::optional<DefaultsValue> value) = 0;

private:
    std::map<std::string, Signal<>, std::less<>> keyObservers_;
    Signal<const std::string &> anyObservers_;
};

class InMemoryUserDefaults final : public UserDefaults {
public:
    [[nodiscard]] std::optional<DefaultsValue> value(std::string_view key) const override;

protected:
    bool store(std::string_view key, std::optional<DefaultsValue> value) override;

private:
    std::map<std::string, DefaultsValue, std::less<>> values_;
};

// Defaults kept in one JSON file, rewritten atomically (temporary + rename, mode 0600) after each
// change. A file that cannot be parsed is renamed aside (never overwritten) and the store starts empty;
// `loadProblem()` then says what happened so the caller can log it.
class JsonFileUserDefaults final : public UserDefaults {
public:
    struct LoadProblem {
        std::string error;           // "unparsable", "notAnObject", "unreadable"
        std::filesystem::path keptAs; // where the damaged file was moved; empty if it stayed
    };

    explicit JsonFileUserDefaults(std::filesystem::path path);

    [[nodiscard]] std::optional<DefaultsValue> value(std::string_view key) const override;
    [[nodiscard]] const std::optional<LoadProblem> &loadProblem() const { return loadProblem_; }
    [[nodiscard]] bool lastSaveFailed() const { return lastSaveFailed_; }
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

    // The on-disk text for `values`: one JSON object; data values are {"data": "<base64>"}.
    [[nodiscard]] static std::string encode(const std::map<std::string, DefaultsValue, std::less<>> &values);
    [[nodiscard]] static std::optional<std::map<std::string, DefaultsValue, std::less<>>>
    decode(std::string_view text);

protected:
    bool store(std::string_view key, std::optional<DefaultsValue> value) override;

private:
    void load();
    void save();

    std::filesystem::path path_;
    std::map<std::string, DefaultsValue, std::less<>> values_;
    std::optional<LoadProblem> loadProblem_;
    bool lastSaveFailed_ = false;
};

} // namespace tavlo
