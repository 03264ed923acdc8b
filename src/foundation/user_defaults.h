#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/json.h"
#include "foundation/main_queue.h"
#include "foundation/signal.h"

namespace tavlo {

class SerialQueue;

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

// Defaults kept in one JSON file, rewritten atomically (temporary + rename, mode 0600). A file that
// cannot be parsed is renamed aside (never overwritten) and the store starts empty; `loadProblem()`
// then says what happened so the caller can log it. Values of the file that no DefaultsValue can
// hold (null, numbers beyond 64 bits, nested objects, mixed lists) are kept as they were and
// written back with every save; setting or removing such a key replaces them.
//
// Saving: without a queue every change is written at once. With a queue, a change schedules one
// save on it `saveDelay` later and further changes ride along, so a burst of changes (one insertion
// updates three stores) costs one write off the main thread; flush() and the destructor write what
// is pending. A failed save is reported once to the failure handler, and again only after a save
// succeeded in between. Main thread, except where noted.
class JsonFileUserDefaults final : public UserDefaults {
public:
    struct LoadProblem {
        std::string error;           // "unparsable", "notAnObject", "unreadable"
        std::filesystem::path keptAs; // where the damaged file was moved; empty if it stayed
    };
    using Values = std::map<std::string, DefaultsValue, std::less<>>;
    using KeptValues = std::map<std::string, Json, std::less<>>;
    // Called on the thread that saved (the queue when there is one) with the FileError's raw value.
    using SaveFailureHandler = std::function<void(std::string_view error)>;
    static constexpr auto kDefaultSaveDelay = std::chrono::milliseconds{500};

    explicit JsonFileUserDefaults(std::filesystem::path path);
    JsonFileUserDefaults(std::filesystem::path path, SerialQueue &queue,
                         std::chrono::milliseconds saveDelay = kDefaultSaveDelay);
    ~JsonFileUserDefaults() override; // flushes
    JsonFileUserDefaults(const JsonFileUserDefaults &) = delete;
    JsonFileUserDefaults &operator=(const JsonFileUserDefaults &) = delete;

    [[nodiscard]] std::optional<DefaultsValue> value(std::string_view key) const override;
    [[nodiscard]] const std::optional<LoadProblem> &loadProblem() const { return loadProblem_; }
    // Any thread.
    [[nodiscard]] bool lastSaveFailed() const { return lastSaveFailed_.load(); }
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

    // Install before the first change.
    void setSaveFailureHandler(SaveFailureHandler handler) {
        saveFailureHandler_ = std::move(handler);
    }
    // Writes a pending save now and waits for it: at quit, before the process ends.
    void flush();

    // The on-disk text for `values` and `kept`: one JSON object; data values are {"data":
    // "<base64>"}.
    [[nodiscard]] static std::string encode(const Values &values, const KeptValues &kept = {});
    // The values, and in `kept` (when given) the members no DefaultsValue can hold.
    [[nodiscard]] static std::optional<Values> decode(std::string_view text,
                                                      KeptValues *kept = nullptr);

protected:
    bool store(std::string_view key, std::optional<DefaultsValue> value) override;

private:
    void load();
    // Writes the current values when a save is pending. The queue's thread, or main without a
    // queue.
    void saveIfPending();

    std::filesystem::path path_;
    SerialQueue *queue_ = nullptr;
    std::chrono::milliseconds saveDelay_{0};
    mutable std::mutex mutex_;    // main writes, the queue copies for a save
    Values values_;               // guarded by mutex_
    KeptValues kept_;             // guarded by mutex_
    bool savePending_ = false;    // guarded by mutex_
    ScheduledTask scheduledSave_; // main thread
    std::optional<LoadProblem> loadProblem_;
    std::atomic<bool> lastSaveFailed_{false};
    bool saveFailureReported_ = false; // the saving thread
    SaveFailureHandler saveFailureHandler_;
};

} // namespace tavlo
