#pragma once

#include "foundation/signal.h"

namespace tavlo {

// The desktop's "reduce motion" wish. With it, the picker's springs become short fades or none, and
// its window applies morphs and width changes at once. The desktop adapter reads the setting at
// start and follows changes where the desktop announces them. Main thread.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;
    [[nodiscard]] virtual bool reducesMotion() const = 0;
    // Called with the new value after a change.
    [[nodiscard]] virtual Connection observe(std::function<void(bool)> observer) = 0;
};

// A preference that only changes when told: tests, and desktops that report nothing. Main thread.
class FixedMotionPreference final : public MotionPreference {
public:
    explicit FixedMotionPreference(bool reduces = false) : reduces_(reduces) {}
    [[nodiscard]] bool reducesMotion() const override { return reduces_; }
    [[nodiscard]] Connection observe(std::function<void(bool)> observer) override {
        return changed_.connect(std::move(observer));
    }
    void setReducesMotion(bool reduces) {
        if (reduces_ != reduces) {
            reduces_ = reduces;
            changed_.notify(reduces_);
        }
    }

private:
    bool reduces_;
    Signal<bool> changed_;
};

} // namespace tavlo
