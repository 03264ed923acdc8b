#pragma once

#include "input/event_tap_hosting.h"

#include <memory>

namespace tavlo {

// The platform half of the keyboard hook: creates one hook on the calling (worker) thread.
class EventTapBackend {
public:
    class Tap {
    public:
        virtual ~Tap() = default;
        // Worker thread: delivers events until stop() or until the hook fails; then returns.
        virtual void run(const std::function<EventDisposition(const TapEvent &)> &dispatch) = 0;
        // Any thread: makes run() return soon.
        virtual void stop() = 0;
        // Any thread: applied by the worker before its next event.
        virtual void setSwallowedKeys(std::set<SwallowedKey> keys,
                                      std::string triggerCharacter) = 0;
        // Any thread.
        virtual void setCapturePaused(bool paused) = 0;
    };

    virtual ~EventTapBackend() = default;
    // Worker thread; null when the hook cannot be created (no display, no XInput 2.2).
    [[nodiscard]] virtual std::unique_ptr<Tap> create() = 0;
};

// Keeps one keyboard hook alive on a worker thread while a start is requested. It knows nothing about
// keys: the handler decides. A restart while a hook runs retargets it; a stop ends the worker quietly;
// only a hook that could not be created, or that ended while its own request was still current, is
// reported, and that request is dropped. Any thread; locks internally, never calling out under the lock.
class EventTapHost final : public EventTapHosting {
public:
    static constexpr const char *kThreadName = "tavlo-event-tap";

    explicit EventTapHost(std::shared_ptr<EventTapBackend> backend);
    ~EventTapHost() override; // stops, then waits for the worker to end
    EventTapHost(const EventTapHost &) = delete;
    EventTapHost &operator=(const EventTapHost &) = delete;

    void start(EventHandler eventHandler, FailureHandler failureHandler) override;
    void stop() override;
    void stopAndJoin() override;
    void setSwallowedKeys(std::set<SwallowedKey> keys, std::string triggerCharacter) override;
    void setCapturePaused(bool paused) override;

    // For tests: whether a worker thread exists / a hook is installed.
    [[nodiscard]] bool hasWorker() const;
    [[nodiscard]] bool isInstalled() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tavlo
