/*
 * Carries either a result or an error back to the caller without throwing. makeUnexpected() gives
 * the error a type of its own, so a return statement selects the failing constructor even where T
 * and E are the same type. The accessors assert the state they need, so callers test the object
 * first.
 */
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace tavlo {

// The error side of an Expected, shaped like C++23 std::unexpected.
template <class E> struct Unexpected {
    E error;
};

template <class E> [[nodiscard]] Unexpected<E> makeUnexpected(E error) {
    return Unexpected<E>{std::move(error)};
}

// A value or the reason there is none; for expected failures the caller or the log needs to tell apart.
template <class T, class E> class Expected {
public:
    // Implicit, so a function can simply return its value. Choosing the alternative by index keeps
    // Expected<int, int> unambiguous.
    Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> failure) : storage_(std::in_place_index<1>, std::move(failure.error)) {}

    [[nodiscard]] bool has_value() const { return storage_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    [[nodiscard]] T &value() & {
        assert(has_value());
        // With asserts compiled out, std::get still throws std::bad_variant_access on the wrong
        // side.
        return std::get<0>(storage_);
    }
    [[nodiscard]] const T &value() const & {
        assert(has_value());
        return std::get<0>(storage_);
    }
    [[nodiscard]] T &&value() && {
        assert(has_value());
        // Lets a caller move the value out of a temporary or a moved-from result, which move-only
        // types need.
        return std::get<0>(std::move(storage_));
    }
    [[nodiscard]] const E &error() const {
        assert(!has_value());
        return std::get<1>(storage_);
    }
    [[nodiscard]] T value_or(T fallback) const { return has_value() ? value() : std::move(fallback); }

    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

private:
    std::variant<T, E> storage_;
};

// A variant cannot hold void, so success is a flag here, and E must be default constructible.
template <class E> class Expected<void, E> {
public:
    Expected() = default;
    Expected(Unexpected<E> failure) : error_(std::move(failure.error)), failed_(true) {}

    [[nodiscard]] bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    [[nodiscard]] const E &error() const {
        // With asserts compiled out, a success yields the default-constructed error.
        assert(failed_);
        return error_;
    }

private:
    E error_{};
    bool failed_ = false;
};

} // namespace tavlo
