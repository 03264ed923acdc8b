#pragma once

#include "picker_ui/screen_providing.h"

namespace tavlo {

// The desktop's screens from Qt, in its order (the primary first): the whole geometry and the
// available geometry, which leaves out panels and docks. Main thread.
class SystemScreenProvider final : public ScreenProviding {
public:
    [[nodiscard]] std::vector<ScreenGeometry> screens() const override;
};

} // namespace tavlo
