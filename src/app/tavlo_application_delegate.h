#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "foundation/main_queue.h"

namespace tavlo {

class DebugLog;
class DebugLogStore;
class NotificationHub;

// The application's lifecycle answers: a quit that is deferred while the termination preparation
// runs but never held up longer than one second, the final debug-log entry, and the reopen request
// of a second launch. Every quit path (tray Quit, SIGTERM, SIGINT) asks
// applicationShouldTerminate(). Main thread.
class TavloApplicationDelegate {
public:
    enum class TerminateReply { now, later };
    // Runs on the main thread and calls `done` once it has finished, perhaps later.
    using TerminationPreparation = std::function<void(std::function<void()> done)>;

    static constexpr auto kTerminationFallback = std::chrono::seconds{1};

    // `terminate` is the single deferred reply: it ends the event loop.
    TavloApplicationDelegate(MainQueue &mainQueue, DebugLog &log, DebugLogStore &logStore,
                             NotificationHub &notifications, std::function<void()> terminate);
    TavloApplicationDelegate(const TavloApplicationDelegate &) = delete;
    TavloApplicationDelegate &operator=(const TavloApplicationDelegate &) = delete;

    // Replaces the preparation held before; an empty one makes every quit immediate.
    void setTerminationPreparation(TerminationPreparation preparation);

    // Linux has no Dock, so there is no activation policy to settle; kept as the launch hook.
    void applicationDidFinishLaunching() {}
    // `now` when nothing needs preparing or a quit is already pending; otherwise `later`, and the
    // reply follows when the preparation finishes or the fallback fires, whichever comes first.
    [[nodiscard]] TerminateReply applicationShouldTerminate();
    // Records "app.terminate" and stops the log store, which removes its running marker.
    void applicationWillTerminate();
    // Closing the last window never quits the program.
    [[nodiscard]] static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // A second launch asked for the running program: posts "applicationReopenRequested". Returns
    // false: nothing else is done here.
    bool applicationShouldHandleReopen();

    [[nodiscard]] bool isTerminationPending() const { return isTerminationPending_; }

private:
    void replyTerminate();

    MainQueue &mainQueue_;
    DebugLog &log_;
    DebugLogStore &logStore_;
    NotificationHub &notifications_;
    std::function<void()> terminate_;
    TerminationPreparation terminationPreparation_;
    bool isTerminationPending_ = false;
    ScheduledTask fallback_;
    // Posted work and the preparation's `done` hold this weakly.
    std::shared_ptr<TavloApplicationDelegate *> alive_;
};

} // namespace tavlo
