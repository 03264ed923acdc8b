#pragma once

#include "foundation/signal.h"

#include <functional>
#include <utility>

namespace tavlo {

// An observable value that notifies only when an assignment really changes it.
template <class T> class Property {
public:
    Property() = default;
    explicit Property(T initial) : value_(std::move(initial)) {}

    [[nodiscard]] const T &value() const { return value_; }
    [[nodiscard]] const T &operator()() const { return value_; }

    // Returns whether the value changed (and observers were told).
    bool set(T value) {
        if (value_ == value) {
            return false;
        }
        value_ = std::move(value);
        changed_.notify(value_);
        return true;
    }

    [[nodiscard]] Connection observe(std::function<void(const T &)> observer) const {
        return changed_.connect(std::move(observer));
    }

private:
    T value_{};
    mutable Signal<const T &> changed_;
};

// An observable value that notifies on every assignment, equal or not: lists of results redraw each
// time they are assigned.
template <class T> class ListProperty {
public:
    ListProperty() = default;
    explicit ListProperty(T initial) : value_(std::move(initial)) {}

    [[nodiscard]] const T &value() const { return value_; }
    [[nodiscard]] const T &operator()() const { return value_; }

    void set(T value) {
        value_ = std::move(value);
        changed_.notify(value_);
    }

    [[nodiscard]] Connection observe(std::function<void(const T &)> observer) const {
        return changed_.connect(std::move(observer));
    }

private:
    T value_{};
    mutable Signal<const T &> changed_;
};

} // namespace tavlo
