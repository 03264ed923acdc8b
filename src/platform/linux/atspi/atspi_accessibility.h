#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "accessibility/accessibility_bus_watching.h"
#include "accessibility/accessibility_platform.h"
#include "accessibility/accessible_application_match.h"
#include "accessibility/logical_pixels.h"

namespace tavlo {

// The desktop's accessibility bus through libatspi: application elements by process, element reads
// mapped onto the element vocabulary (roles, UTF-16 offsets, screen rectangles), and notifications
// built from the bus's focus, caret and selection events.
//
// The bus has no "focused element of an application" query, so a per-application cache is fed by
// focus events and checked against the element's focused state; when it is empty a bounded walk
// (0.02 s per read, at most kWalkBudget and kWalkLimit elements, children fetched one at a time)
// finds the focused element; after a walk that found nothing, the application is not walked again
// for 1 s, then 2, 4 ... up to 16 s, or until it reports a focus change. Toolkits disagree on
// offsets: Qt counts UTF-16 units, GTK code points; the unit is told per element by the text around
// the caret, and reads never fetch more than a window around the caret, whatever the field holds.
// Password fields never answer a text read.
//
// libatspi is not thread-safe and its timeout is process-wide: main thread only. Its events arrive
// through the GLib main context, which the Qt event loop runs; programs without one call
// processPendingEvents().
class AtspiAccessibility final : public AccessibilityPlatform, public AccessibilityBusWatching {
public:
    static constexpr auto kWalkBudget = std::chrono::milliseconds{250};
    static constexpr int kWalkLimit = 2000;

    // Applications report rectangles in their own pixels (application_pixels.h): they are turned
    // into device pixels by the frontmost window's geometry when a geometry reader is given, then
    // into the program's logical pixels with `pixels` when given.
    explicit AtspiAccessibility(const LogicalPixelMapping *pixels = nullptr);
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility &) = delete;
    AtspiAccessibility &operator=(const AtspiAccessibility &) = delete;

    // False while the accessibility bus is not joined; every read then answers nothing.
    [[nodiscard]] bool isAvailable() const;
    // The same, for any thread: the trust check reads it, so trust is missing while the connection
    // is down. A registry that leaves the bus (or the bus itself going) is noticed through the
    // bus's own signals; the connection is then rebuilt every second until it answers again.
    [[nodiscard]] bool isConnected() const;
    // For tests: how often the connection was rebuilt.
    [[nodiscard]] int reconnectCount() const;

    // The bus going for good is noticed on the first reconnection attempt after the loss; the
    // announced address is asked of the launcher on the session bus (org.a11y.Bus), for 0.25 s at
    // most.
    [[nodiscard]] Connection observeBusGone(std::function<void()> handler) override;
    [[nodiscard]] std::optional<std::string> announcedBusAddress() override;
    [[nodiscard]] std::string joinedBusAddress() const override;

    // The application is the one matchingAccessibleApplication() picks for the frontmost window
    // when the window reader describes it for this process (a sandboxed application's connection
    // may show another process: a proxy's on the bus); by the process alone otherwise. A match by
    // process or sandbox is kept while the application stays on the bus; one by the window's looks
    // only while that window stays the frontmost one.
    [[nodiscard]] AccessibilityElementRef
    applicationElement(std::int32_t processIdentifier) override;
    // The frontmost window's facts, and its geometry alone (read whenever an application's own
    // pixels are converted), when its process is the one asked for; none otherwise.
    using FrontmostWindowReader =
        std::function<std::optional<FrontmostWindowFacts>(std::int32_t processIdentifier)>;
    using FrontmostGeometryReader =
        std::function<std::optional<WindowGeometry>(std::int32_t processIdentifier)>;
    void readFrontmostWindowWith(FrontmostWindowReader reader, FrontmostGeometryReader geometry);
    [[nodiscard]] Expected<std::unique_ptr<AccessibilityObservationToken>, AccessibilityErrorCode>
    observe(std::int32_t processIdentifier, const AccessibilityElementRef &element,
            std::string_view notification, NotificationCallback callback) override;
    void setSinceOwnKeyGrab(
        std::function<std::optional<std::chrono::nanoseconds>()> since,
        std::function<std::optional<std::uint64_t>()> keyboardFocusWindow) override;

    // For tests: how many bounded walks looked for a focused element.
    [[nodiscard]] int focusWalkCount() const;
    // For tests: how many focus lookups asked the bus for an application's element or for the state
    // of the remembered focused element.
    [[nodiscard]] int focusLookupReadCount() const;
    // For tests: how many times the desktop's applications were walked for a process.
    [[nodiscard]] int desktopWalkCount() const;

    // The element of the application that holds keyboard focus, as the bus reports it now.
    [[nodiscard]] AccessibilityElementRef focusedElement(std::int32_t processIdentifier);

    // Dispatches what the bus has delivered, without waiting.
    static void processPendingEvents();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace tavlo
