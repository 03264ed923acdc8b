/*
 * Keeps a focus-change registration on one process and asks applications that hide their tree to
 * expose it. There is no timer here, so observe() has to be called repeatedly: each call moves
 * unfinished work on, from finding the application element to registering and asking for the tree.
 * Another process identifier wipes that progress through stop(). A notification goes through
 * handleNotification() and scheduleFocusChange() to one posted call of the callback. Registration
 * and tree request each have their own AccessibilityRequestRetry.
 */
#include "accessibility/focused_element_change_observer.h"

#include "accessibility/application_bundle_tests.h"
#include "accessibility/workspace.h"
#include "debug_log/debug_log.h"

namespace tavlo {

bool AccessibilityRequestRetry::shouldAttempt(MonotonicTime now) const {
    if (isSettled) {
        return false;
    }
    if (!firstAttempt || !lastAttempt) {
        return true;
    }
    // With a first attempt at 10.0 s, 10.3 s is too soon and 10.5 s is allowed. If the last
    // attempt was at 24.5 s, 25.0 s is still allowed, while 25.1 s is past the limit.
    return now - *firstAttempt <= kGiveUpAfter && now - *lastAttempt >= kMinimumSpacing;
}

void AccessibilityRequestRetry::recordAttempt(AccessibilityErrorCode code, MonotonicTime now) {
    // Set once, so retries do not push the give-up limit further away.
    if (!firstAttempt) {
        firstAttempt = now;
    }
    lastAttempt = now;
    isSettled = code != kAXErrorCannotComplete;
}

SystemFocusedElementChangeObserver::SystemFocusedElementChangeObserver(
    AccessibilityPlatform &platform, MainQueue &mainQueue, DebugLog &debugLog, const Clock &clock,
    SetAttribute setAccessibilityAttribute, ProcessTest supportsEnhancedAccessibility,
    ProcessTest hidesDocumentUntilRequested)
    : platform_(platform), mainQueue_(mainQueue), debugLog_(debugLog), clock_(clock),
      setAccessibilityAttribute_(std::move(setAccessibilityAttribute)),
      supportsEnhancedAccessibility_(std::move(supportsEnhancedAccessibility)),
      hidesDocumentUntilRequested_(std::move(hidesDocumentUntilRequested)) {}

SystemFocusedElementChangeObserver::~SystemFocusedElementChangeObserver() { stop(); }

AccessibilityErrorCode
SystemFocusedElementChangeObserver::setBooleanAccessibilityAttribute(AccessibilityElement &element,
                                                                     std::string_view attribute) {
    return element.setBooleanAttribute(attribute);
}

SystemFocusedElementChangeObserver::ProcessTest
SystemFocusedElementChangeObserver::applicationSupportsEnhancedAccessibility(Workspace &workspace) {
    // Keeps a reference, so the workspace must outlive the returned test.
    return [&workspace](std::int32_t processIdentifier) {
        const auto folder = workspace.installationDirectory(processIdentifier);
        return folder && installationSupportsEnhancedAccessibility(*folder);
    };
}

SystemFocusedElementChangeObserver::ProcessTest
SystemFocusedElementChangeObserver::hidesDocumentUntilRequestedTest(AccessibilityPlatform &platform,
                                                                    Workspace &workspace) {
    return [&platform, &workspace](std::int32_t processIdentifier) {
        // Stays empty while the process has no accessibility element, which is why observe() runs
        // this test again once one appears.
        std::optional<std::string> toolkit;
        if (const auto application = platform.applicationElement(processIdentifier)) {
            application->setMessagingTimeout(kDefaultMessagingTimeout);
            toolkit = application->toolkitName();
        }
        const auto folder = workspace.installationDirectory(processIdentifier);
        return applicationIsChromium(toolkit, folder ? std::optional<std::filesystem::path>(*folder)
                                                     : std::nullopt);
    };
}

bool SystemFocusedElementChangeObserver::applicationHidesDocumentUntilRequested(
    std::int32_t /*processIdentifier*/) {
    return false;
}

void SystemFocusedElementChangeObserver::observe(std::int32_t processIdentifier) {
    if (processIdentifier <= 0) {
        stop();
        return;
    }
    // The same process keeps its registration and both retry windows from call to call.
    if (currentPID_ != processIdentifier) {
        stop();
        currentPID_ = processIdentifier;
        requestsTreeOnObservation_ =
            hidesDocumentUntilRequested_ && hidesDocumentUntilRequested_(processIdentifier);
    }
    if (!applicationElement_) {
        // A browser often comes to the front before it has joined the bus: look again at every
        // observation until it has, then ask for its tree as for one that was there at once.
        applicationElement_ = platform_.applicationElement(processIdentifier);
        if (!applicationElement_) {
            return;
        }
        applicationElement_->setMessagingTimeout(kDefaultMessagingTimeout);
        // An earlier yes stands; an earlier no is asked again, now that the toolkit name can be
        // read.
        requestsTreeOnObservation_ =
            requestsTreeOnObservation_ ||
            (hidesDocumentUntilRequested_ && hidesDocumentUntilRequested_(processIdentifier));
    }
    const auto now = clock_.uptime();
    if (!observer_ && registration_.shouldAttempt(now)) {
        registration_.recordAttempt(registerFocusObserver(processIdentifier), now);
    }
    // Once a request has gone out, later observations repeat it even if the application was not
    // known to hide its tree; requestAccessibilityTree() holds back those that come too soon or
    // are settled.
    if (hasRequestedAccessibilityTree_ || requestsTreeOnObservation_) {
        requestAccessibilityTree(processIdentifier);
    }
}

AccessibilityErrorCode
SystemFocusedElementChangeObserver::registerFocusObserver(std::int32_t processIdentifier) {
    const std::weak_ptr<int> alive = lifetime_;
    auto registered = platform_.observe(processIdentifier, applicationElement_,
                                        kAXFocusedUIElementChangedNotification,
                                        [this, alive](std::string_view notification) {
                                            if (!alive.expired()) {
                                                handleNotification(notification);
                                            }
                                        });
    if (!registered) {
        return registered.error();
    }
    observer_ = std::move(*registered);
    return kAXErrorSuccess;
}

void SystemFocusedElementChangeObserver::handleNotification(std::string_view notification) {
    if (notification == kAXFocusedUIElementChangedNotification) {
        scheduleFocusChange();
    }
}

void SystemFocusedElementChangeObserver::scheduleFocusChange() {
    // Three notifications before the queue runs give one callback.
    if (isFocusChangePending_) {
        return;
    }
    isFocusChangePending_ = true;
    const std::weak_ptr<int> alive = lifetime_;
    mainQueue_.post([this, alive] {
        if (alive.expired()) {
            return;
        }
        // Cleared before the callback, so a notification arriving during it queues another call.
        isFocusChangePending_ = false;
        if (onFocusedElementChange_) {
            onFocusedElementChange_();
        }
    });
}

void SystemFocusedElementChangeObserver::requestAccessibilityTree(std::int32_t processIdentifier) {
    // Only the observed process can be asked, and setAttribute() dereferences applicationElement_,
    // so it must be set.
    if (currentPID_ != processIdentifier || !applicationElement_) {
        return;
    }
    const auto now = clock_.uptime();
    if (!accessibilityTreeRequest_.shouldAttempt(now)) {
        return;
    }
    hasRequestedAccessibilityTree_ = true;
    auto code = setAttribute("AXManualAccessibility");
    // Only an answer that the attribute is unsupported or not implemented leads to the second one.
    // If the application cannot complete the first, that same attribute is tried again later.
    if ((code == kAXErrorAttributeUnsupported || code == kAXErrorNotImplemented) &&
        supportsEnhancedAccessibility_ && supportsEnhancedAccessibility_(processIdentifier)) {
        code = setAttribute("AXEnhancedUserInterface");
    }
    // One or two writes count as one attempt, judged by the last answer: unsupported, then cannot
    // complete, leaves the request open, and the next attempt starts from the first attribute
    // again.
    accessibilityTreeRequest_.recordAttempt(code, now);
}

std::optional<HiddenDocumentRequest>
SystemFocusedElementChangeObserver::hiddenDocumentRequest() const {
    if (!currentPID_ || !requestsTreeOnObservation_) {
        return std::nullopt;
    }
    // Retries leave this time unchanged, since it is that of the first attempt.
    return HiddenDocumentRequest{accessibilityTreeRequest_.firstAttempt};
}

AccessibilityErrorCode
SystemFocusedElementChangeObserver::setAttribute(std::string_view attribute) {
    // Without a setter the answer is unsupported, which settles the request at once.
    const auto code = setAccessibilityAttribute_
                          ? setAccessibilityAttribute_(*applicationElement_, attribute)
                          : kAXErrorAttributeUnsupported;
    debugLog_.record("focus.treeRequest", DebugEvent::Level::info,
                     {{"attribute", std::string(attribute)}, {"axError", std::to_string(code)}});
    return code;
}

// The callback is kept, so observe() can start afresh without a new one. isFocusChangePending_ is
// kept too, as a task already posted will still run and clear it.
void SystemFocusedElementChangeObserver::stop() {
    observer_.reset();
    applicationElement_.reset();
    currentPID_.reset();
    registration_ = {};
    accessibilityTreeRequest_ = {};
    hasRequestedAccessibilityTree_ = false;
    requestsTreeOnObservation_ = false;
}

} // namespace tavlo
