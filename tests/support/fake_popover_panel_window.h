#pragma once

#include <functional>
#include <string>
#include <vector>

#include "picker_ui/popover_panel_windowing.h"

namespace tavlo {

// A window that records what the panel asks of it. The fade-out's completion waits until the test
// calls `finishFade()`. Main thread of the test.
class FakePopoverPanelWindow final : public PopoverPanelWindowing {
public:
    [[nodiscard]] bool isOnScreen() const override { return onScreen; }
    void setFrame(const ScreenRect &newFrame) override {
        frame = newFrame;
        frames.push_back(newFrame);
    }
    void orderFront() override {
        onScreen = true;
        calls.push_back("orderFront");
    }
    void animateIn(bool reduceMotion) override {
        calls.push_back(reduceMotion ? "animateIn reduced" : "animateIn");
    }
    void fadeOut(std::function<void()> completion) override {
        calls.push_back("fadeOut");
        pendingFade = std::move(completion);
    }
    void layoutPass() override { ++layoutPasses; }
    void setArrowCursor() override { ++arrowCursorSets; }

    void finishFade() {
        onScreen = false;
        if (auto completion = std::move(pendingFade)) {
            pendingFade = nullptr;
            completion();
        }
    }

    bool onScreen = false;
    ScreenRect frame;
    std::vector<ScreenRect> frames;
    std::vector<std::string> calls;
    std::function<void()> pendingFade;
    int layoutPasses = 0;
    int arrowCursorSets = 0;
};

} // namespace tavlo
