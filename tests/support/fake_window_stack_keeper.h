#pragma once

#include <cstdint>

#include "picker_ui/window_stack_keeping.h"

namespace tavlo {

// Records what the window asks for: the window kept on top now (0: none) and how often it asked.
// Main thread of the test.
class FakeWindowStackKeeper final : public WindowStackKeeping {
public:
    void keepOnTop(std::uint64_t window) override {
        kept = window;
        ++requests;
    }
    void release(std::uint64_t window) override {
        if (kept == window) {
            kept = 0;
            ++releases;
        }
    }

    std::uint64_t kept = 0;
    int requests = 0;
    int releases = 0;
};

} // namespace tavlo
