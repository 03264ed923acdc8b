/*
 * Defers a quit while a preparation runs. The first request posts the preparation to the main
 * queue and arms a fallback timer, and whichever ends first reaches replyTerminate(), where the
 * pending flag lets one reply through. Queued work holds `alive_` weakly, so it does nothing once
 * the delegate is gone.
 */
#include "app/tavlo_application_delegate.h"

#include <utility>

#include "debug_log/debug_log.h"
#include "debug_log/debug_log_store.h"
#include "foundation/notification_hub.h"

namespace tavlo {

TavloApplicationDelegate::TavloApplicationDelegate(MainQueue &mainQueue, DebugLog &log,
                                                   DebugLogStore &logStore,
                                                   NotificationHub &notifications,
                                                   std::function<void()> terminate)
    : mainQueue_(mainQueue), log_(log), logStore_(logStore), notifications_(notifications),
      terminate_(std::move(terminate)), alive_(std::make_shared<TavloApplicationDelegate *>(this)) {
}

void TavloApplicationDelegate::setTerminationPreparation(TerminationPreparation preparation) {
    terminationPreparation_ = std::move(preparation);
}

TavloApplicationDelegate::TerminateReply TavloApplicationDelegate::applicationShouldTerminate() {
    if (!terminationPreparation_ || isTerminationPending_) {
        return TerminateReply::now;
    }
    isTerminationPending_ = true;
    const std::weak_ptr<TavloApplicationDelegate *> weak = alive_;
    // Posted rather than called here, so the caller has its `later` before a preparation that
    // finishes at once can end the event loop. The closure carries its own copy, so replacing the
    // preparation meanwhile does not affect this quit.
    mainQueue_.post([weak, preparation = terminationPreparation_] {
        if (weak.expired()) {
            return;
        }
        preparation([weak] {
            if (const auto self = weak.lock()) {
                (*self)->replyTerminate();
            }
        });
    });
    // The bound: a preparation that hangs cannot keep the program from quitting.
    fallback_ = mainQueue_.postAfter(kTerminationFallback, [weak] {
        if (const auto self = weak.lock()) {
            (*self)->replyTerminate();
        }
    });
    return TerminateReply::later;
}

void TavloApplicationDelegate::replyTerminate() {
    // With a preparation done after 0.4 s, the flag falls and the timer is cancelled; a second
    // `done` then stops here.
    if (!isTerminationPending_) {
        return;
    }
    isTerminationPending_ = false;
    fallback_.cancel();
    terminate_();
}

void TavloApplicationDelegate::applicationWillTerminate() {
    log_.record("app.terminate", DebugEvent::Level::info);
    logStore_.stop();
}

bool TavloApplicationDelegate::applicationShouldHandleReopen() {
    notifications_.applicationReopenRequested.notify();
    return false;
}

} // namespace tavlo
