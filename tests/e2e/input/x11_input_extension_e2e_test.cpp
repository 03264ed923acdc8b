#include <atomic>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gtest/gtest.h>

#include "platform/linux/x11/x11_error_trap.h"
#include "support/desktop_harness.h"

namespace tavlo {
namespace {

// libXi frees its process-wide XInput record when the last display that used XInput closes. The
// program's threads open and close such displays on their own (the keyboard hook, the access
// probe, the outside-click monitor), also at quit; with the record kept, they may do so at once.
TEST(X11InputExtensionRecord, ThreadsMayOpenAndCloseXInputDisplaysAtOnceOnceItIsKept) {
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the end-to-end desktop";
    }
    ASSERT_TRUE(x11::keepInputExtensionRecord());
    constexpr int kThreads = 3;
    constexpr int kRounds = 100;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&answered] {
            for (int round = 0; round < kRounds; ++round) {
                Display *display = XOpenDisplay(nullptr);
                if (display == nullptr) {
                    return;
                }
                int major = 2, minor = 2;
                if (XIQueryVersion(display, &major, &minor) == Success) {
                    ++answered;
                }
                XCloseDisplay(display);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered, kThreads * kRounds);
}

} // namespace
} // namespace tavlo
