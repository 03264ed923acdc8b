#pragma once

#include <vector>

#include "picker_ui/screen_providing.h"

namespace tavlo {

// Screens the test sets, in top-left coordinates. Main thread of the test.
class FakeScreenProvider final : public ScreenProviding {
public:
    FakeScreenProvider() = default;
    explicit FakeScreenProvider(std::vector<ScreenGeometry> initial) : list(std::move(initial)) {}
    [[nodiscard]] std::vector<ScreenGeometry> screens() const override { return list; }

    // One 1440×900 screen with a 25-point panel along its top.
    [[nodiscard]] static FakeScreenProvider laptop() {
        return FakeScreenProvider(std::vector<ScreenGeometry>{{{0, 0, 1440, 900}, {0, 25, 1440, 875}}});
    }

    std::vector<ScreenGeometry> list;
};

} // namespace tavlo
