#pragma once

#include <functional>

namespace tavlo {

// Learns by trying whether keyboard observation can be set up, and reports each answer to one handler
// on its own queue. Any thread.
class EventTapAccessVerifying {
public:
    using Handler = std::function<void(bool allowed)>;
    virtual ~EventTapAccessVerifying() = default;
    virtual void start(Handler handler) = 0;
    virtual void verify() = 0;
    virtual void stop() = 0;
};

} // namespace tavlo
