#pragma once

#include "accessibility/accessibility_platform.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavlo {

// Applications by process and scripted observer registrations. `send` delivers a notification to the
// live observations of an element the way the platform's callback would. Main thread of the test.
class FakeAccessibilityPlatform final : public AccessibilityPlatform {
public:
    struct Registration {
        std::int32_t processIdentifier;
        AccessibilityElementRef element;
        std::string notification;
        NotificationCallback callback;
        std::shared_ptr<bool> live;
    };

    std::map<std::int32_t, AccessibilityElementRef> applications;
    // Answers of the next observe calls, in order; success when the list is empty.
    std::vector<AccessibilityErrorCode> observeAnswers;
    std::vector<Registration> registrations; // every registration ever made
    int applicationElementCalls = 0;
    std::function<std::optional<std::chrono::nanoseconds>()> sinceOwnKeyGrab;
    std::function<std::optional<std::uint64_t>()> keyboardFocusWindow;

    void setSinceOwnKeyGrab(std::function<std::optional<std::chrono::nanoseconds>()> since,
                            std::function<std::optional<std::uint64_t>()> window) override {
        sinceOwnKeyGrab = std::move(since);
        keyboardFocusWindow = std::move(window);
    }

    AccessibilityElementRef applicationElement(std::int32_t processIdentifier) override {
        ++applicationElementCalls;
        const auto found = applications.find(processIdentifier);
        return found == applications.end() ? nullptr : found->second;
    }

    Expected<std::unique_ptr<AccessibilityObservationToken>, AccessibilityErrorCode>
    observe(std::int32_t processIdentifier, const AccessibilityElementRef &element, std::string_view notification,
            NotificationCallback callback) override {
        if (!observeAnswers.empty()) {
            const auto answer = observeAnswers.front();
            observeAnswers.erase(observeAnswers.begin());
            if (answer != kAXErrorSuccess) {
                return makeUnexpected(answer);
            }
        }
        auto live = std::make_shared<bool>(true);
        registrations.push_back({processIdentifier, element, std::string(notification), std::move(callback), live});
        return std::unique_ptr<AccessibilityObservationToken>(std::make_unique<Token>(live));
    }

    [[nodiscard]] int liveRegistrations(std::string_view notification) const {
        int count = 0;
        for (const auto &registration : registrations) {
            count += *registration.live && registration.notification == notification ? 1 : 0;
        }
        return count;
    }

    // Delivers `notification` (or `name` in its place) to every live registration for it.
    void send(std::string_view notification, std::string_view name = {}) {
        const auto copy = registrations;
        for (const auto &registration : copy) {
            if (*registration.live && registration.notification == notification) {
                registration.callback(name.empty() ? notification : name);
            }
        }
    }

private:
    struct Token final : AccessibilityObservationToken {
        explicit Token(std::shared_ptr<bool> live) : live(std::move(live)) {}
        ~Token() override { *live = false; }
        std::shared_ptr<bool> live;
    };
};

} // namespace tavlo
