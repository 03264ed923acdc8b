#pragma once

#include "accessibility/accessibility_element.h"
#include "accessibility/accessibility_platform.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tavlo {

class DebugLog;
class Workspace;

// The bookkeeping of one request that an application may answer with "cannot complete": retried at
// most every 0.4 s, given up 15 s after the first attempt, settled by any other answer. Times are
// monotonic, so a change of the wall clock neither revives nor ends a retry window.
struct AccessibilityRequestRetry {
    static constexpr auto kMinimumSpacing = std::chrono::milliseconds{400};
    static constexpr auto kGiveUpAfter = std::chrono::seconds{15};

    bool isSettled = false;
    std::optional<MonotonicTime> firstAttempt;
    std::optional<MonotonicTime> lastAttempt;

    [[nodiscard]] bool shouldAttempt(MonotonicTime now) const;
    void recordAttempt(AccessibilityErrorCode code, MonotonicTime now);
};

// A frontmost application that hides its document until asked: when it was first asked while it
// stayed in front. Absent when it could not be asked (it is not on the accessibility bus).
struct HiddenDocumentRequest {
    std::optional<MonotonicTime> requestedAt;
    friend bool operator==(const HiddenDocumentRequest &, const HiddenDocumentRequest &) = default;
};

class FocusedElementChangeObserving {
public:
    virtual ~FocusedElementChangeObserving() = default;
    virtual void setOnFocusedElementChange(std::function<void()> callback) = 0;
    virtual void observe(std::int32_t processIdentifier) = 0;
    virtual void stop() = 0;
    virtual void requestAccessibilityTree(std::int32_t processIdentifier) = 0;
    // Absent when the observed application shows its document without being asked.
    [[nodiscard]] virtual std::optional<HiddenDocumentRequest> hiddenDocumentRequest() const = 0;
};

// Tells the focus tracker at once when the focused element of the frontmost application changes,
// coalescing a burst into one main-queue call; retries a registration the application cannot complete
// yet; asks applications that hide their tree to expose it. Main thread.
class SystemFocusedElementChangeObserver final : public FocusedElementChangeObserving {
public:
    using SetAttribute = std::function<AccessibilityErrorCode(AccessibilityElement &, std::string_view)>;
    using ProcessTest = std::function<bool(std::int32_t processIdentifier)>;

    SystemFocusedElementChangeObserver(AccessibilityPlatform &platform, MainQueue &mainQueue, DebugLog &debugLog,
                                       const Clock &clock, SetAttribute setAccessibilityAttribute,
                                       ProcessTest supportsEnhancedAccessibility, ProcessTest hidesDocumentUntilRequested);
    ~SystemFocusedElementChangeObserver() override;
    SystemFocusedElementChangeObserver(const SystemFocusedElementChangeObserver &) = delete;
    SystemFocusedElementChangeObserver &operator=(const SystemFocusedElementChangeObserver &) = delete;

    void setOnFocusedElementChange(std::function<void()> callback) override {
        onFocusedElementChange_ = std::move(callback);
    }
    void observe(std::int32_t processIdentifier) override;
    void stop() override;
    void requestAccessibilityTree(std::int32_t processIdentifier) override;
    [[nodiscard]] std::optional<HiddenDocumentRequest> hiddenDocumentRequest() const override;

    [[nodiscard]] static AccessibilityErrorCode setBooleanAccessibilityAttribute(AccessibilityElement &element,
                                                                                 std::string_view attribute);
    // The default tests: Gecko and Chromium installations can be asked for a fuller tree; Chromium
    // and what is built on it hide their pages until asked, so they are asked as soon as they are
    // observed. The plain form answers false: the insertion's test, where it changes nothing since
    // such pages offer no editable text.
    [[nodiscard]] static ProcessTest applicationSupportsEnhancedAccessibility(Workspace &workspace);
    [[nodiscard]] static ProcessTest
    hidesDocumentUntilRequestedTest(AccessibilityPlatform &platform, Workspace &workspace);
    [[nodiscard]] static bool applicationHidesDocumentUntilRequested(std::int32_t processIdentifier);

    [[nodiscard]] std::optional<std::int32_t> currentPID() const { return currentPID_; }
    [[nodiscard]] bool isRegistered() const { return observer_ != nullptr; }
    [[nodiscard]] const AccessibilityRequestRetry &registration() const { return registration_; }

    // The platform's callback, already on the main thread.
    void handleNotification(std::string_view notification);

private:
    AccessibilityErrorCode registerFocusObserver(std::int32_t processIdentifier);
    AccessibilityErrorCode setAttribute(std::string_view attribute);
    void scheduleFocusChange();

    AccessibilityPlatform &platform_;
    MainQueue &mainQueue_;
    DebugLog &debugLog_;
    const Clock &clock_;
    SetAttribute setAccessibilityAttribute_;
    ProcessTest supportsEnhancedAccessibility_;
    ProcessTest hidesDocumentUntilRequested_;
    std::function<void()> onFocusedElementChange_;
    std::unique_ptr<AccessibilityObservationToken> observer_;
    AccessibilityElementRef applicationElement_;
    std::optional<std::int32_t> currentPID_;
    AccessibilityRequestRetry registration_;
    AccessibilityRequestRetry accessibilityTreeRequest_;
    bool hasRequestedAccessibilityTree_ = false;
    bool requestsTreeOnObservation_ = false;
    bool isFocusChangePending_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace tavlo
