#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tavlo {

namespace detail {
// Shared between a signal and its connections so either may go first.
struct SlotTable {
    virtual ~SlotTable() = default;
    virtual void remove(std::uint64_t id) = 0;
};
} // namespace detail

// The handle of one subscription. Dropping it (or calling disconnect) ends the subscription, so a
// subscription kept as a member ends with its owner. Outliving the signal is harmless.
class [[nodiscard]] Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::SlotTable> table, std::uint64_t id)
        : table_(std::move(table)), id_(id) {}
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    Connection(Connection &&other) noexcept
        : table_(std::move(other.table_)), id_(std::exchange(other.id_, 0)) {}
    Connection &operator=(Connection &&other) noexcept {
        if (this != &other) {
            disconnect();
            table_ = std::move(other.table_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~Connection() { disconnect(); }

    void disconnect() {
        if (auto table = table_.lock(); table && id_ != 0) {
            table->remove(id_);
        }
        table_.reset();
        id_ = 0;
    }
    [[nodiscard]] bool connected() const { return id_ != 0 && !table_.expired(); }

private:
    std::weak_ptr<detail::SlotTable> table_;
    std::uint64_t id_ = 0;
};

// A list of callbacks called in subscription order. Single-threaded: the owner's thread connects and
// notifies. A slot may disconnect itself or others, or connect new slots, while being notified; slots
// connected during a notification are first called by the next one.
template <class... Args> class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() : table_(std::make_shared<Table>()) {}
    Signal(const Signal &) = delete;
    Signal &operator=(const Signal &) = delete;

    [[nodiscard]] Connection connect(Slot slot) {
        const auto id = ++table_->nextId;
        table_->slots.push_back({id, std::make_shared<Slot>(std::move(slot))});
        return Connection(table_, id);
    }

    void notify(Args... args) const {
        // Copy the list so that slots may change it; a slot removed meanwhile is skipped.
        const auto snapshot = table_->slots;
        for (const auto &entry : snapshot) {
            if (table_->contains(entry.id)) {
                (*entry.slot)(args...);
            }
        }
    }

    [[nodiscard]] std::size_t slotCount() const { return table_->slots.size(); }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Slot> slot;
    };
    struct Table final : detail::SlotTable {
        std::vector<Entry> slots;
        std::uint64_t nextId = 0;
        void remove(std::uint64_t id) override {
            std::erase_if(slots, [id](const Entry &entry) { return entry.id == id; });
        }
        [[nodiscard]] bool contains(std::uint64_t id) const {
            return std::any_of(slots.begin(), slots.end(),
                               [id](const Entry &entry) { return entry.id == id; });
        }
    };
    std::shared_ptr<Table> table_;
};

} // namespace tavlo
