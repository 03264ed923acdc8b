/*
 * Runs one shared handler from two sources, a main-queue timer that re-arms itself and the
 * workspace's activation signal; both hold it weakly, so stop() silences them together by dropping
 * handler_, the one lasting owner.
 */
#include "accessibility/focus_poll_scheduler.h"

#include "accessibility/workspace.h"

namespace tavlo {

SystemFocusPollScheduler::SystemFocusPollScheduler(Workspace &workspace, MainQueue &mainQueue)
    : workspace_(workspace), mainQueue_(mainQueue) {}

SystemFocusPollScheduler::~SystemFocusPollScheduler() { stop(); }

void SystemFocusPollScheduler::start(std::function<void()> handler) {
    stop();
    handler_ = std::make_shared<std::function<void()>>(std::move(handler));
    const std::weak_ptr<std::function<void()>> weakHandler = handler_;
    workspaceActivationObserver_ = workspace_.observeActivation([weakHandler] {
        // The lock keeps the handler alive through the call, even if it calls stop() and so drops
        // handler_.
        if (const auto handler = weakHandler.lock()) {
            (*handler)();
        }
    });
    scheduleTick();
}

void SystemFocusPollScheduler::scheduleTick() {
    const std::weak_ptr<std::function<void()>> weakHandler = handler_;
    elementUpdateTimer_ = mainQueue_.postAfter(kInterval, [this, weakHandler] {
        const auto handler = weakHandler.lock();
        // This check comes before any member is touched, because an expired handler can mean the
        // scheduler itself is gone.
        if (!handler) {
            return;
        }
        // Re-armed before the call, so a handler that stops the scheduler cancels the next tick.
        scheduleTick();
        (*handler)();
    });
}

void SystemFocusPollScheduler::stop() {
    workspaceActivationObserver_.disconnect();
    elementUpdateTimer_.cancel();
    handler_.reset();
}

} // namespace tavlo
