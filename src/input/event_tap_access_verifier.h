#pragma once

#include "input/event_tap_access_verifying.h"
#include "foundation/signal.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tavlo {

class Executor;

// Learns whether the keyboard hook can be set up by trying (on X11: the display answers and offers
// XInput 2.2 and XTEST), whenever the desktop announces an access change and whenever asked. Probes
// run one at a time on `queue`, where each answer goes to the handler. Any thread; the handler is never
// called under the lock.
class SystemEventTapAccessVerifier final : public EventTapAccessVerifying {
public:
    // Subscribes to the desktop's access-change announcements; the returned connection ends it.
    using ChangeSubscription = std::function<Connection(std::function<void()> onChange)>;

    SystemEventTapAccessVerifier(std::function<bool()> canCreateEventTap, Executor &queue,
                                 ChangeSubscription subscribe = {});
    ~SystemEventTapAccessVerifier() override;
    SystemEventTapAccessVerifier(const SystemEventTapAccessVerifier &) = delete;
    SystemEventTapAccessVerifier &operator=(const SystemEventTapAccessVerifier &) = delete;

    void start(Handler handler) override;
    void verify() override;
    void stop() override;

private:
    struct State {
        std::function<bool()> canCreateEventTap;
        std::mutex lock;
        Handler handler; // guarded by lock
        void check();
    };

    Executor &queue_;
    ChangeSubscription subscribe_;
    std::shared_ptr<State> state_;
    std::mutex registrationLock_;
    Connection registration_; // guarded by registrationLock_
};

} // namespace tavlo
