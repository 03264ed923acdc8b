#pragma once

#include "accessibility/accessibility_element.h"
#include "accessibility/accessibility_platform.h"
#include "foundation/main_queue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavlo {

// Told that the caret may have moved without a key: a click, a pointer selection, an autocompletion.
class CursorPositionObserverDelegate {
public:
    virtual ~CursorPositionObserverDelegate() = default;
    virtual void cursorPositionDidChange() = 0;
};

class CursorPositionObserving {
public:
    virtual ~CursorPositionObserving() = default;
    // Not owned; the delegate clears itself (setDelegate(nullptr)) before it goes away.
    virtual void setDelegate(CursorPositionObserverDelegate *delegate) = 0;
    [[nodiscard]] virtual CursorPositionObserverDelegate *delegate() const = 0;
    virtual void start() = 0;
    virtual void observe(std::int32_t processIdentifier, const AccessibilityElementRef &element) = 0;
    virtual void removeObservation() = 0;
    virtual void stop() = 0;
};

// Watches selection changes of the focused element and tells its delegate 0.05 s after the last one
// of a burst. Does nothing until started. Main thread.
class CursorPositionObserver final : public CursorPositionObserving {
public:
    static constexpr auto kDebounceInterval = std::chrono::milliseconds{50};

    CursorPositionObserver(AccessibilityPlatform &platform, MainQueue &mainQueue);
    ~CursorPositionObserver() override;
    CursorPositionObserver(const CursorPositionObserver &) = delete;
    CursorPositionObserver &operator=(const CursorPositionObserver &) = delete;

    void setDelegate(CursorPositionObserverDelegate *delegate) override { delegate_ = delegate; }
    [[nodiscard]] CursorPositionObserverDelegate *delegate() const override { return delegate_; }
    void start() override;
    void observe(std::int32_t processIdentifier, const AccessibilityElementRef &element) override;
    void removeObservation() override;
    void stop() override;

    [[nodiscard]] bool isObserving() const { return isObserving_; }
    [[nodiscard]] bool hasObservation() const { return observation_ != nullptr; }

    // The platform's callback, already on the main thread.
    void handleNotification(std::string_view notification);

private:
    void scheduleDebounce();

    AccessibilityPlatform &platform_;
    MainQueue &mainQueue_;
    CursorPositionObserverDelegate *delegate_ = nullptr;
    std::unique_ptr<AccessibilityObservationToken> observation_;
    std::optional<std::int32_t> currentPID_;
    AccessibilityElementRef observedElement_;
    bool isObserving_ = false;
    ScheduledTask debounceTimer_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace tavlo
